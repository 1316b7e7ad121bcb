/*
 * Fills the module's global page record, search state, keyword and site by hand, then reads text
 * variables by name and compares what they show. The fixture starts the module and clears the page
 * record, site and keyword, but not the search state or the ranked state. Some variables convert
 * their source buffer in place, so the order of reads within a test can change the result. Names
 * starting with ZQ_ are twins that show the same value in alternating case.
 */
#include <cstring>
#include <string>

#include "host/dos_clock.h"
#include "host/textvars.h"
#include "index/byte_fields.h"
#include "index/records.h"
#include "module/ranked_state.h"
#include "module/state.h"
#include "module/text_variables.h"
#include "tests/module/core_host.h"

namespace {

std::string value(const char* name) {
  const char* text = qs::text_variable_value(name);
  // A std::string must not be built from a null pointer, so a missing value gets a text of its
  // own. The copy also keeps the result apart from later calls.
  return text ? text : "(none)";
}

// A template reference as option texts hold it.
std::string reference(const std::string& name) { return std::string("\x01Ns") + name + "\x01"; }

void set_page_text(int offset, const char* text) { put_text(qs::page_record, offset, pagedat::text_width, text); }

// The text must fit the buffer with its terminator; strcpy does not check.
void set_keyword(const char* text) { std::strcpy(qs::keyword_value, text); }

// Zeroes the whole record first, so page, set and date must be written after this call, not before
// it.
void set_search(const char* keyword, const char* site, std::uint32_t number) {
  std::memset(qs::search_state, 0, sizeof qs::search_state);
  put_text(qs::search_state, storedat::keyword, storedat::keyword_width, keyword);
  put_text(qs::search_state, storedat::site, storedat::site_width, site);
  put_u32(qs::search_state, storedat::search_number, number);
}

class TextVariables : public CoreHost {
 protected:
  // The base SetUp comes first, because starting the module needs the directories it makes.
  // Clearing follows the start, so each test begins with empty values.
  void SetUp() override {
    CoreHost::SetUp();
    start();
    std::memset(qs::page_record, 0, sizeof qs::page_record);
    qs::site_value[0] = '\0';
    set_keyword("");
  }
};

TEST_F(TextVariables, AllSixtyTwoAreRegisteredInOrder) {
  const char* const expected[] = {
      "QS_WDOMAIN",  "QS_WPATH",     "QS_WFNAME",   "QS_WFDATE",   "QS_WFTIME",   "QS_WFSIZE",   "QS_WTITLE",
      "QS_WFURL",    "QS_WURL",      "QS_WEXAMPLE", "QS_WNUM",     "QS_WURLNEXT", "QS_WURLHOME", "QS_WKEYWORD",
      "QS_WKGRPATH", "QS_WITIME",    "QS_WIDATE",   "QS_WSTIME",   "QS_WSDATE",   "QS_WSPAGE",   "QS_WDEFPAG",
      "QS_WPAGES",   "QS_WKEYWORDS", "QS_WKWSIZE",  "QS_WKWMAX",   "QS_WLINES",   "QS_WLOOK",    "QS_USE_EVER",
      "QS_USE_YEAR", "QS_USE_MONTH", "QS_USE_DAY",  "QS_USE_TIME", "QS_USE_DATE", "QS_USE_KEY",  "QS_USE_IP",
  };
  static_assert(std::size(expected) == 35);
  ASSERT_EQ(qs::text_variable_count, 62);
  for (int i = 0; i < 35; ++i) EXPECT_STREQ(qs::text_variable_name(i), expected[i]);
  for (int i = 0; i < 27; ++i) {
    // Only the first 27 names have twins; the eight QS_USE_ names do not. Dropping the four
    // characters "QS_W" turns "QS_WPAGES" into "ZQ_WPAGES".
    EXPECT_EQ(std::string(qs::text_variable_name(35 + i)), "ZQ_W" + std::string(expected[i] + 4));
  }
  // Every one reaches the host: its reference is replaced by its value.
  for (int i = 0; i < 62; ++i) {
    const std::string name = qs::text_variable_name(i);
    // Goes through the host's expansion, so a variable that was listed but not registered would
    // show up here.
    EXPECT_EQ(expand_text_variables(reference(name).c_str()), std::string(qs::text_variable(i)())) << name;
  }
}

TEST_F(TextVariables, AlternatingCaseStartsUpperAndCountsEveryCharacter) {
  set_page_text(pagedat::title, "search results");
  // Even positions become upper case. The space at position 6 counts too, so the r at 7 is lower
  // and the e at 8 upper.
  EXPECT_EQ(value("ZQ_WTITLE"), "SeArCh rEsUlTs");
  qs::page_count = 1234;
  EXPECT_EQ(value("ZQ_WPAGES"), "1234");
  EXPECT_EQ(value("QS_WPAGES"), "1234");
}

TEST_F(TextVariables, InPlaceConversionsHold) {
  set_keyword("keyword");
  EXPECT_EQ(value("ZQ_WKEYWORD"), "KeYwOrD");
  // The plain name now shows alternating case, because reading the twin rewrote the keyword buffer
  // itself.
  EXPECT_EQ(value("QS_WKEYWORD"), "KeYwOrD");
  EXPECT_EQ(value("ZQ_WDEFPAG"), "StArT.HtM");
  EXPECT_EQ(value("QS_WDEFPAG"), "StArT.HtM");
  EXPECT_EQ(value("QS_WKGRPATH"), "C:\\GFX");
  EXPECT_STREQ(qs::graphics_directory, "C:\\GFX");
  set_page_text(pagedat::site_url, "Host/Sub");
  EXPECT_EQ(value("QS_WDOMAIN"), "host/sub");
  // Reading the domain lower-cases the page record too, not just the text handed out.
  EXPECT_EQ(get_text(qs::page_record, pagedat::site_url, pagedat::text_width), "host/sub");
}

// In ranked mode the keyword and the next-page link, and their twins, are
// the ranked search's; every other variable stays the keyword search's.
TEST_F(TextVariables, RankedModeTakesOnlyTheKeywordAndNextPage) {
  set_keyword("stored");
  set_search("stored", "", 3);
  set_page_text(pagedat::title, "page title");
  qs::ranked = {};
  qs::ranked.query = "a<b c";
  qs::ranked.total = 100;
  qs::ranked_mode = true;
  struct {
    const char* name;
    std::string shown;
  } cases[] = {
      {"QS_WKEYWORD", "a&lt;b c"},
      {"ZQ_WKEYWORD", "A&lt;B C"},
      {"QS_WURLNEXT", "search?KeyWord=a%3Cb%20c&amp;Look=1&amp;Start=10"},
      {"ZQ_WURLNEXT", "SeArCh?kEyWoRd=a%3Cb%20c&amp;lOoK=1&amp;StArT=10"},
      {"QS_WTITLE", "page title"},
      {"ZQ_WTITLE", "PaGe tItLe"},
  };
  // Case is changed before escaping, so an ampersand counts as one character in the link: it
  // stands at position 24 and the l of "lOoK" at 25, hence lower case.
  for (const auto& c : cases) EXPECT_EQ(value(c.name), c.shown) << c.name;
  // The fixture does not reset these globals, so later tests in the same process would otherwise
  // run in ranked mode.
  qs::ranked_mode = false;
  qs::ranked = {};
}

TEST_F(TextVariables, HitFields) {
  set_page_text(pagedat::site_url, "host/sub");
  set_page_text(pagedat::dos_directory, "o:\\web\\sub");
  set_page_text(pagedat::file_name, "\\DIR\\PAGE.HTM");
  // Larger than a signed 32-bit number can hold, so the size must be printed as unsigned.
  put_u32(qs::page_record, pagedat::file_size, 4000000000u);
  put_u16(qs::page_record, pagedat::reserved, 7);
  EXPECT_EQ(value("QS_WFURL"), "http://host/sub/dir/page.htm");
  EXPECT_EQ(value("QS_WPATH"), "O:\\WEB\\SUB\\DIR\\PAGE.HTM");
  EXPECT_EQ(value("QS_WFSIZE"), "4000000000");
  EXPECT_EQ(value("QS_WNUM"), "7");

  // The file name in DOS form first, or the link first: the same link.
  EXPECT_EQ(value("QS_WFNAME"), "\\DIR\\PAGE.HTM");
  // The link needs forward slashes and lower case, yet the next read of the file name must still
  // give the DOS form.
  EXPECT_EQ(value("QS_WFURL"), "http://host/sub/dir/page.htm");
  EXPECT_EQ(value("QS_WFNAME"), "\\DIR\\PAGE.HTM");

  set_page_text(pagedat::title, "a<b>c");
  // In titles the angle brackets become underscores, not entities.
  EXPECT_EQ(value("QS_WTITLE"), "a_b_c");
}

TEST_F(TextVariables, ExcerptOfAllItsBytes) {
  // Fills the field to its last byte, leaving no terminator inside it: the value must stop at 320
  // characters by width alone.
  std::memset(qs::page_record + pagedat::excerpt, 'x', pagedat::excerpt_width);
  EXPECT_EQ(value("QS_WEXAMPLE"), std::string(320, 'x'));
  std::memset(qs::page_record + pagedat::excerpt, 0, pagedat::excerpt_width);
  std::memcpy(qs::page_record + pagedat::excerpt, "short text", 10);
  EXPECT_EQ(value("QS_WEXAMPLE"), "short text");
}

TEST_F(TextVariables, SiteShownNeedsThreeCharacters) {
  struct {
    const char* site;
    const char* shown;
  } cases[] = {{"", "www.example.com"}, {"Ab", "www.example.com"}, {"AbC", "abc"}, {"Host\\Sub", "host/sub"}};
  // Sites shorter than three characters give way to the configured one. Longer ones are shown in
  // lower case with forward slashes.
  for (const auto& c : cases) {
    std::strcpy(qs::site_value, c.site);
    EXPECT_EQ(value("QS_WURL"), c.shown) << c.site;
  }
}

TEST_F(TextVariables, SettingsAndSearch) {
  EXPECT_EQ(value("QS_WKWMAX"), "10");
  EXPECT_EQ(value("QS_WKWSIZE"), "3");
  set_search("Apple", "Host/Sub", 12);
  put_u16(qs::search_state, storedat::page, 3);
  // Sets count from 0 and look values from 1, so set 0 is shown as "1".
  put_u16(qs::search_state, storedat::set, 0);
  EXPECT_EQ(value("QS_WURLNEXT"), "/search?keyword=apple&site=host/sub&index=12");
  EXPECT_EQ(value("QS_WSPAGE"), "3");
  EXPECT_EQ(value("QS_WLOOK"), "1");
  EXPECT_EQ(value("QS_WLINES"), "10");
  put_u16(qs::search_state, storedat::date, clock_date());
  EXPECT_EQ(value("QS_WSDATE"), date_text(clock_date()));
  // A DOS time keeps the hours from bit 11 upwards: 12 * 2048 = 24576, which is 0x6000.
  qs::index_time = 0x6000;  // 12:00:00
  EXPECT_EQ(value("QS_WITIME"), time_text(0x6000));
  EXPECT_EQ(value("QS_WKEYWORDS"), "0");
}

TEST_F(TextVariables, UnknownNameHasNoValue) {
  EXPECT_EQ(qs::find_text_variable("QS_WNOSUCH"), nullptr);
  // Names are found whatever their case.
  EXPECT_NE(qs::find_text_variable("qs_witime"), nullptr);
}

// Request values are escaped as they are handed out; index values are not.
TEST_F(TextVariables, RequestValuesAreEscaped) {
  set_keyword("<b>");
  EXPECT_EQ(value("QS_WKEYWORD"), "&lt;b&gt;");
  // Case first, then escaping: the entity keeps its lower-case letters.
  set_keyword("a\"b'c&d");
  EXPECT_EQ(value("ZQ_WKEYWORD"), "A&quot;B&#39;C&amp;D");
  // The buffer holds the new case but no entities. Escaping it in place would escape the text
  // again at the next read.
  EXPECT_STREQ(qs::keyword_value, "A\"B'C&D");

  std::strcpy(qs::site_value, "<script>x</script>");
  EXPECT_EQ(value("QS_WURL"), "&lt;script&gt;x&lt;/script&gt;");
  EXPECT_EQ(value("ZQ_WURL"), "&lt;sCrIpT&gt;X&lt;/sCrIpT&gt;");

  set_search("<i>", "a'b", 3);
  // Inside a link, angle brackets and apostrophes take the percent form, not the entities used in
  // plain text.
  EXPECT_EQ(value("QS_WURLNEXT"), "/search?keyword=%3ci%3e&site=a%27b&index=3");

  put_text(qs::usage_record, 77, 11, "<u>");
  EXPECT_EQ(value("QS_USE_KEY"), "&lt;u&gt;");

  // An unknown site that a NOSITE reply put into the page record.
  set_page_text(pagedat::site_url, "<x>");
  set_page_text(pagedat::file_name, "");
  EXPECT_EQ(value("QS_WDOMAIN"), "&lt;x&gt;");
  EXPECT_EQ(value("QS_WFURL"), "http://%3cx%3e");
}

// A link joins module text with up to two pieces from outside; each piece
// is escaped on its own and the module's "&" between them is not, also when
// the escaped link is cut at the end of its buffer.
TEST_F(TextVariables, EveryOutsidePieceOfALinkIsEscaped) {
  const std::string amp = "&amp;";
  auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  struct test_case {
    const char* keyword;
    std::string site;
    const char* name;
    std::string shown;
  };
  // In the last case the fixed parts take 16 and 6 characters and the ten keyword entities 50,
  // which makes 72. The site's 33 entities add 165 for 237, and "&i" fills the 239.
  const test_case cases[] = {
      {"a&b", "c&d", "QS_WURLNEXT", "/search?keyword=a&amp;b&site=c&amp;d&index=3"},
      {"a&b", "c&d", "ZQ_WURLNEXT", "/sEaRcH?KeYwOrD=A&amp;B&SiTe=c&amp;d&iNdEx=3"},
      {"&", "", "QS_WURLNEXT", "/search?keyword=&amp;&site=&index=3"},
      {"", "&", "QS_WURLNEXT", "/search?keyword=&site=&amp;&index=3"},
      // 239 characters at most: 33 of the site's entities fit, then two
      // characters of the module's own text.
      {"&&&&&&&&&&", std::string(119, '&'), "QS_WURLNEXT",
       "/search?keyword=" + times(amp, 10) + "&site=" + times(amp, 33) + "&i"},
  };
  for (const test_case& c : cases) {
    set_search(c.keyword, c.site.c_str(), 3);
    EXPECT_EQ(value(c.name), c.shown) << c.name << " " << c.keyword << " " << c.site;
  }
  set_page_text(pagedat::site_url, "a&b");
  set_page_text(pagedat::file_name, "\\c&d.htm");
  EXPECT_EQ(value("QS_WFURL"), "http://a&amp;b/c&amp;d.htm");
}

TEST_F(TextVariables, EscapedValuesAreCutBeforeAnEntityNeverInside) {
  // 118 quotes would need 708 characters as entities. Only 39 whole ones, 234 characters, fit into
  // 239.
  std::memset(qs::site_value, '"', 118);
  qs::site_value[118] = '\0';
  const std::string shown = value("QS_WURL");
  EXPECT_LE(shown.size(), 239u);
  // Each entity has six characters, so any other remainder would mean that one was cut inside.
  EXPECT_EQ(shown.size() % 6, 0u);
  EXPECT_EQ(shown.substr(shown.size() - 6), "&quot;");
}

}  // namespace
