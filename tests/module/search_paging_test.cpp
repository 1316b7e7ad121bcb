// The search over an index written record by record: the two phases, a page
// listed once per result page, the look-ahead that decides the next-page
// link, continuations, the WRONGKE and NOSITE replies, the result page's
// credits and usage counting, and the escaping of request values.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "module/page_writer.h"
#include "module/state.h"
#include "module/text_variables.h"
#include "module/usage.h"
#include "tests/module/search_host.h"

namespace {

using Search = SearchHost;
using strings = std::vector<std::string>;

indexed_page page(int number, strings words, std::string site = "www.example.com") {
  return {site, "\\P" + std::to_string(number) + ".HTM", words};
}

// `count` pages, numbered from `first`, each holding `word`.
std::vector<indexed_page> pages_with(const std::string& word, int count, int first = 0) {
  std::vector<indexed_page> pages;
  for (int i = 0; i < count; ++i) pages.push_back(page(first + i, {word}));
  return pages;
}

std::vector<indexed_page> joined(std::vector<indexed_page> a, const std::vector<indexed_page>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string hit(int number, int page_number, const std::string& site = "www.example.com") {
  return std::to_string(number) + ":http://" + site + "/p" + std::to_string(page_number) + ".htm";
}

// Hits numbered from 1 for the given page numbers.
strings hits(const std::vector<int>& page_numbers) {
  strings out;
  for (std::size_t i = 0; i < page_numbers.size(); ++i) out.push_back(hit(static_cast<int>(i) + 1, page_numbers[i]));
  return out;
}

std::uint32_t pages_counted() { return get_u32(qs::usage_record, qs::usage::use_ever); }

const option_values five_per_page = {{12, "5"}, {14, "5"}};

TEST_F(Search, ExactMatchesComeFirstAndAPageIsListedOnce) {
  write_index(
      {page(0, {"word"}), page(1, {"words", "Word"}), page(2, {"WORD"}), page(3, {"wordy"}), page(4, {"other"})});
  start_search();
  const search_reply reply = get("/search?KeyWord=wOrD");
  ASSERT_TRUE(reply.handled);
  EXPECT_EQ(reply.hits, hits({0, 1, 2, 3}));
  EXPECT_TRUE(reply.home);
  EXPECT_EQ(reply.next_link, "");
}

TEST_F(Search, LookAheadDecidesTheNextPageLink) {
  struct {
    const char* what;
    std::vector<indexed_page> index;
    strings first_page;
    bool next;
    strings second_page;
  } cases[] = {
      {"exact matches fill the page, nothing follows", pages_with("word", 5), hits({0, 1, 2, 3, 4}), false, {}},
      {"exact matches fill the page, only prefix matches follow",
       joined(pages_with("word", 5), {page(5, {"wordy"})}),
       hits({0, 1, 2, 3, 4}),
       false,
       {}},
      {"one more exact match", pages_with("word", 6), hits({0, 1, 2, 3, 4}), true, hits({5})},
      {"exact phase continues into the prefix phase", joined(pages_with("word", 6), pages_with("wordy", 2, 6)),
       hits({0, 1, 2, 3, 4}), true, hits({5, 6, 7})},
      {"a page listed on the first page is listed again on the next",
       joined({page(0, {"word", "wordy"})}, pages_with("word", 5, 1)), hits({0, 1, 2, 3, 4}), true, hits({5, 0})},
      {"a page ending in the prefix phase resumes there", joined(pages_with("word", 2), pages_with("wordy", 6, 2)),
       hits({0, 1, 2, 3, 4}), true, hits({5, 6, 7})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_index(c.index);
    start_search(five_per_page);
    const search_reply first = get("/search?KeyWord=word");
    EXPECT_EQ(first.hits, c.first_page);
    EXPECT_EQ(!first.next_link.empty(), c.next);
    EXPECT_EQ(first.home, !c.next);
    if (c.next) {
      // The link's keys and values come in lower case; the first stored
      // search of a run has number 2.
      EXPECT_EQ(first.next_link, "/search?keyword=word&site=&index=2");
      const search_reply second = get(first.next_link);
      EXPECT_EQ(second.hits, c.second_page);
      EXPECT_TRUE(second.home);
      EXPECT_NE(second.body.find("page2>"), std::string::npos) << second.body;
    }
    stop();
  }
}

TEST_F(Search, ThreePagesOfHitsCountThreeAndRepliesWithoutHitsNone) {
  write_index(pages_with("word", 12));
  start_search(five_per_page);
  search_reply reply = get("/search?KeyWord=word");
  strings listed = reply.hits;
  while (!reply.next_link.empty()) {
    reply = get(reply.next_link);
    listed.insert(listed.end(), reply.hits.begin(), reply.hits.end());
  }
  EXPECT_EQ(listed.size(), 12u);
  EXPECT_EQ(listed.back(), hit(2, 11));
  EXPECT_EQ(pages_counted(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(qs::usage_record + qs::usage::use_key)), "word");

  get("/search?KeyWord=nothing");                 // no hits
  get("/search?KeyWord=wo");                      // too short
  get("/search?KeyWord=word&Site=unknown.site");  // no such site
  EXPECT_EQ(pages_counted(), 3u);
}

TEST_F(Search, UnknownOrStaleIndexStartsTheSearchAnew) {
  write_index(pages_with("word", 7));
  start_search(five_per_page);
  // A number no search was stored under: a new search from the URL's values.
  search_reply reply = get("/search?KeyWord=word&Index=99");
  EXPECT_EQ(reply.hits, hits({0, 1, 2, 3, 4}));
  ASSERT_EQ(reply.next_link, "/search?keyword=word&site=&index=2");

  // The indexer rebuilds the keyword file under the running module: the
  // saved position holds no record any more.
  keyed_open_mode(0);
  keyed_file* keywords = open_keyed_file((root / "IDX" / "QS_WWWK.DAT").c_str(), keydat::size);
  while (query_key(nullptr, keydat::key_page, key_query::first)) delete_record();
  for (std::uint32_t number : {6u, 5u}) {
    KeyDat record{};
    put_u32(record.data(), keydat::page_number, number);
    put_text(record.data(), keydat::keyword, keydat::keyword_width, "word");
    put_u32(record.data(), keydat::site_number, 1);
    insert_record(record.data());
  }
  close_keyed_file(keywords);

  reply = get(reply.next_link);
  EXPECT_EQ(reply.hits, hits({6, 5}));
  EXPECT_NE(reply.body.find("page1>"), std::string::npos) << reply.body;
}

TEST_F(Search, SiteNarrowsTheSearchAndUnknownSitesGetNoSite) {
  write_index({page(0, {"word"}, "www.example.com/docs"), page(1, {"word"}, "www.example.com"),
               page(2, {"word"}, "www.example.com/docs")});
  start_search();
  EXPECT_EQ(get("/search?KeyWord=word&Site=WWW.Example.com/DOCS").hits,
            strings({hit(1, 0, "www.example.com/docs"), hit(2, 2, "www.example.com/docs")}));
  // The bare domain is a site of its own.
  EXPECT_EQ(get("/search?KeyWord=word&Site=www.example.com").hits, strings({hit(1, 1)}));
  // Four characters or fewer: no site at all.
  EXPECT_EQ(get("/search?KeyWord=word&Site=docs").hits.size(), 3u);

  const search_reply unknown = get("/search?KeyWord=word&Site=nowhere.example");
  EXPECT_TRUE(unknown.handled);
  EXPECT_EQ(unknown.body,
            "nosite /search?KeyWord=word&amp;Site=nowhere.example|/search?KeyWord=word&amp;Site=nowhere.example|"
            "nowhere.example");
}

TEST_F(Search, WrongKeywordsGetTheWrongKeywordReply) {
  write_index(pages_with("word", 1));
  start_search();
  struct {
    const char* url;
    const char* keyword;
  } cases[] = {
      {"/search?KeyWord=wo", "wo"},
      {"/search?Site=www.example.com", ""},
      {"/search?KeyWord=ab cd", "ab cd"},
  };
  for (const auto& c : cases) {
    const search_reply reply = get(c.url);
    EXPECT_TRUE(reply.handled);
    EXPECT_EQ(reply.body, std::string("wrong ") + c.url + "|" + c.url + "|" + c.keyword);
  }
  // An escaped blank is three characters and no blank.
  EXPECT_EQ(get("/search?KeyWord=ab%20cd").body.rfind("<nope ab%20cd>", 0), 0u);
}

TEST_F(Search, RequestValuesAreEscapedWhereverThePageShowsThem) {
  write_index({page(0, {"<b>xy"})});
  start_search();
  EXPECT_EQ(get("/search?KeyWord='<").body, "wrong /search?KeyWord=&#39;&lt;|/search?KeyWord=&#39;&lt;|&#39;&lt;");
  EXPECT_EQ(get("/search?KeyWord=word&Site=%3Cscript%3Ealert(1)").body,
            "nosite /search?KeyWord=word&amp;Site=%3Cscript%3Ealert(1)|"
            "/search?KeyWord=word&amp;Site=%3Cscript%3Ealert(1)|&lt;script&gt;alert(1)");
  // The unknown site stays in the page record after the reply: the host may
  // expand the variable in a page of its own after other requests.
  EXPECT_FALSE(get("/elsewhere.htm").handled);
  EXPECT_STREQ(qs::text_variable_value("QS_WDOMAIN"), "&lt;script&gt;alert(1)");
  const search_reply found = get("/search?KeyWord=%3Cb%3Exy&Site=%22%3E%3Ca%3E");
  EXPECT_EQ(found.hits.size(), 1u);
  EXPECT_EQ(found.body.rfind("<hdr &lt;b&gt;xy|&gt;&lt;a&gt; set1", 0), 0u) << found.body;
  EXPECT_EQ(found.body.find("<b>"), std::string::npos);
  EXPECT_STREQ(qs::text_variable_value("QS_WDOMAIN"), "www.example.com");
}

TEST_F(Search, LookChoosesTheSetAndEveryPageOfASearchKeepsIt) {
  write_index(pages_with("word", 6));
  option_values changes = five_per_page;
  for (const auto& [number, text] : search_templates(2)) changes[number] = "3:" + text;
  start_search(changes);
  const search_reply first = get("/search?KeyWord=word&Look=3");
  EXPECT_EQ(first.body.rfind("3:<hdr word|www.example.com set3", 0), 0u) << first.body;
  ASSERT_EQ(first.next_link, "/search?keyword=word&site=&index=2");
  const search_reply second = get(first.next_link);
  EXPECT_EQ(second.body.rfind("3:<hdr word|www.example.com set3", 0), 0u) << second.body;
  EXPECT_EQ(get("/search?KeyWord=word&Look=11").body.rfind("<hdr word|www.example.com set1", 0), 0u);
}

TEST_F(Search, ResultPagesCarryTheCreditsAndTheirLength) {
  write_index(pages_with("word", 1));
  option_values changes = {{52, "<hdr></body>"}, {62, "[" + ref("QS_WNUM") + ":x]</body>"}, {72, "<ftr></BODY>"}};
  start_search(changes);
  const search_reply found = get("/search?KeyWord=word");
  const std::string footer = qs::credit_footer;
  EXPECT_EQ(found.body,
            "<hdr></body>[1:x]</body><ftr>" + footer + "<home>\n<end>" + footer + "</html>\n" + qs::credit_comment);
  EXPECT_NE(found.bytes.find("Content-Length: " + std::to_string(found.body.size()) + "\r\n"), std::string::npos)
      << found.bytes;

  const search_reply none = get("/search?KeyWord=nothing");
  EXPECT_EQ(none.body, "<nope nothing>" + footer + "\n" + qs::credit_comment);
}

// The channel's page file holds exactly what the visitor got, also when a
// shorter page follows a longer one and for the start page's zero byte.
TEST_F(Search, ThePageFileHoldsWhatWasServed) {
  write_index(pages_with("word", 8));
  write_file(root / "WWW" / "START.HTM", "<p>start</p>");
  start_search();
  const std::filesystem::path page_file = host_file(std::string(qs::web_root) + "\\QS_WWW\\0.TMP");
  for (const char* url : {"/search?KeyWord=word", "/search?KeyWord=nothing", "/start.htm", "/search?KeyWord=word"}) {
    const search_reply reply = get(url);
    ASSERT_TRUE(reply.handled) << url;
    EXPECT_EQ(read_whole(page_file), reply.body) << url;
  }
}

TEST_F(Search, TemplatesLongerThanThePageBufferAreCutToIt) {
  write_index(pages_with("word", 1));
  start_search({{72, std::string(20000, 'x') + "</body>"}});
  const search_reply found = get("/search?KeyWord=word");
  ASSERT_EQ(found.hits, hits({0}));
  // The footer is cut to 16,382 characters, so its "</body>" and the credit
  // footer that would replace it are gone; the end text still gets its own.
  EXPECT_NE(found.body.find(std::string(16382, 'x') + "<home>"), std::string::npos);
  EXPECT_EQ(found.body.find(std::string(16383, 'x')), std::string::npos);
  const std::string footer = qs::credit_footer;
  EXPECT_EQ(found.body.find(footer), found.body.rfind(footer));
  EXPECT_NE(found.body.find("<end>" + footer), std::string::npos);
}

// The audit trail of a two-page search with request and search logging on,
// each entry without its date and time.
TEST_F(Search, RequestLoggingWritesEveryStep) {
  write_index(pages_with("word", 6));
  option_values changes = five_per_page;
  changes[27] = "YES";
  changes[29] = "YES";
  start_search(changes);
  const search_reply first = get("/search?KeyWord=word");
  ASSERT_EQ(first.next_link, "/search?keyword=word&site=&index=2");
  get(first.next_link);

  strings logged;
  for (std::string line : audit_lines()) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the trail is a DOS text file
    logged.push_back(line.substr(std::string("22-DEC-26 13:45:02 ").size()));
  }
  const auto from = std::find(logged.begin(), logged.end(), "/search?KeyWord=word");
  ASSERT_NE(from, logged.end());
  strings expected = {"/search?KeyWord=word",
                      "Keyword: word -- word",
                      "   Site: ",
                      "  Index: ",
                      "   Look: ",
                      "QS_WWW: Search for word -- From 127.0.0.1",
                      "Writing Header"};
  for (int i = 0; i < 5; ++i) expected.push_back("Writing Line");
  for (const char* step :
       {"Writing Footer", "Writing Next URL", "Writing End of page", "Copyright", "/search?keyword=word&site=&index=2",
        "Keyword: word -- word", "   Site: ", "  Index: 2 -- 2", "   Look: ", "Got Record 2 -- 2",
        "qeqbtv: Restoring Position", "Writing Header", "Writing Line", "Writing Footer", "Writing Home URL",
        "Writing End of page", "Copyright"}) {
    expected.push_back(step);
  }
  EXPECT_EQ(strings(from, logged.end()), expected);
}

TEST(Credits, FooterAndCommentTexts) {
  static const std::regex footer(
      "<center><p><font size=\"1\"><B>\n"
      "Page Generated By\n"
      "<A href=\"[^\"\n]+\"> Worldgroup Scoutex\\.</A>\n"
      "</B></font></p></center>\n"
      "</body>");
  EXPECT_TRUE(std::regex_match(std::string(qs::credit_footer), footer)) << qs::credit_footer;
  static const std::regex comment(
      "<!-- Document generated by Worldgroup Scoutex -- >\n"
      "<!-- [^\n]+ -- >\n");
  EXPECT_TRUE(std::regex_match(std::string(qs::credit_comment), comment)) << qs::credit_comment;
}

}  // namespace
