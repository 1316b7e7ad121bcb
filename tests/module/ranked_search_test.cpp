// The ranked search in the module, over a small index with its full-text
// file: which pages a query finds, paging by offset, the page's variables
// and their escaping, the no-hits and NOSITE replies, bad query bytes, and
// the keyword search left as it was when RANKED is absent or NO.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/textvars.h"
#include "index/byte_fields.h"
#include "module/state.h"
#include "module/usage.h"
#include "tests/module/ranked_host.h"

namespace {

using Ranked = RankedHost;
using strings = std::vector<std::string>;

constexpr const char* site = "www.example.com";
constexpr const char* docs = "www.example.com/docs";

// The word list in the middle stays empty, so a hit on these pages must come from the full-text
// file. The date is packed as years since 1980, month and day: 46, 12 and 24 stand for 2026-12-24,
// which the hit line test reads back.
ranked_page text_page(const std::string& site_url, const std::string& file, const std::string& title,
                      const std::string& text) {
  return {{site_url, file, {}, title, 812, static_cast<std::uint16_t>((46 << 9) | (12 << 5) | 24)}, text};
}

// Pages 0..5 of different texts, then 12 pages that share the word "paging".
std::vector<ranked_page> fixture_pages() {
  // The order fixes the page numbers, and several texts share words on purpose: "table" is in
  // SELECT and CREATE INDEX but not in VACUUM, whose "database" must not match it. The page under
  // docs has characters that need escaping in both its link and its title.
  std::vector<ranked_page> pages = {
      text_page(site, "\\SELECT.HTM", "SELECT", "select retrieves rows from a table or view"),
      text_page(site, "\\VACUUM.HTM", "VACUUM", "vacuum garbage-collects and optionally analyzes a database"),
      text_page(site, "\\INDEX.HTM", "CREATE INDEX", "create index constructs an index on a table column"),
      text_page(docs, "\\T<\"&>.HTM", "Tom & Jerry <b>\"quoted\"</b>", "a cartoon of a cat and a mouse"),
      text_page(site, "\\UBER.HTM",
                "\xC3\xBC"
                "ber alles",
                "\xC3\xBC"
                "ber den Wolken"),
      text_page(site, "\\NOTITLE.HTM", "", "a page without a title about lighthouses"),
  };
  // With five hits to a page, twelve pages give two full result pages and a last one of two.
  for (int i = 0; i < 12; ++i) {
    pages.push_back(text_page(site, "\\PAGE" + std::to_string(i) + ".HTM", "Paging " + std::to_string(i),
                              "paging word number " + std::to_string(i)));
  }
  return pages;
}

// Builds the expected link of a page at the root site. The file names are stored in upper case
// with a backslash, but links come out in lower case with a slash, so callers pass "/index.htm"
// for "\INDEX.HTM".
std::string link(const std::string& path) { return std::string("http://") + site + path; }

// Keeps the order of the page, so a test that doesn't care about ranking has to compare the links
// as a set.
strings links(const ranked_reply& reply) {
  strings out;
  for (const ranked_line& line : reply.lines) out.push_back(line.link);
  return out;
}

class RankedSearch : public Ranked {
 protected:
  // The index must be written before the module starts. Tests that need another index or other
  // options use the plain Ranked fixture, or stop the module first.
  void SetUp() override {
    Ranked::SetUp();
    write_ranked_index(fixture_pages());
    start_ranked();
  }
};

// Each case separates one rule from its neighbour: "vacu*" finds VACUUM where "vacu" finds
// nothing, and "table+-index" drops the CREATE INDEX page from the two that "table" finds. "alles"
// stands in a title and in no text, so titles must be searched too.
TEST_F(RankedSearch, QueriesFindTheirPages) {
  const struct {
    const char* what;
    std::string query;
    strings found;  // hit links, in any order
  } cases[] = {
      {"all words must match", "create+index", {link("/index.htm")}},
      {"words in any order", "index+create", {link("/index.htm")}},
      {"a phrase", "%22rows+from%22", {link("/select.htm")}},
      {"a phrase in the wrong order", "%22from+rows%22", {}},
      {"a prefix", "vacu*", {link("/vacuum.htm")}},
      {"a word that is only a prefix", "vacu", {}},
      {"exclusion", "table+-index", {link("/select.htm")}},
      {"two pages", "table", {link("/select.htm"), link("/index.htm")}},
      {"letter case", "SeLeCt", {link("/select.htm")}},
      {"UTF-8 from a form", "%C3%BCber", {link("/uber.htm")}},
      {"title words", "alles", {link("/uber.htm")}},
  };
  for (const auto& c : cases) {
    const ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=" + c.query);
    EXPECT_EQ(reply.status, 200) << c.what;
    const strings got = links(reply);
    // Multisets leave the ranking order open but still notice a page that is listed twice.
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              std::multiset<std::string>(c.found.begin(), c.found.end()))
        << c.what << "\n"
        << reply.body;
    if (c.found.empty()) {
      EXPECT_NE(reply.nope, "") << c.what;
    } else {
      // The blank after the number keeps "hits=1" from matching "hits=12".
      EXPECT_NE(reply.header.find("hits=" + std::to_string(c.found.size()) + " "), std::string::npos) << reply.header;
    }
  }
}

TEST_F(RankedSearch, SiteNarrowsAndAnUnknownSiteGetsNoSite) {
  ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=cartoon&Site=www.example.com/docs");
  EXPECT_EQ(reply.lines.size(), 1u) << reply.body;
  EXPECT_NE(reply.header.find("site=www.example.com/docs>"), std::string::npos) << reply.header;

  // The word exists, but on a page of the root site, so a search narrowed to docs gets the no-hits
  // page and not the NOSITE reply.
  reply = ranked_get("/docs/WGScoutex.htm?KeyWord=select&Site=www.example.com/docs");
  EXPECT_TRUE(reply.lines.empty());
  EXPECT_NE(reply.nope, "") << reply.body;

  // Four characters or fewer: no site given.
  reply = ranked_get("/docs/WGScoutex.htm?KeyWord=select&Site=www.");
  EXPECT_EQ(links(reply), strings{link("/select.htm")});

  reply = ranked_get("/docs/WGScoutex.htm?KeyWord=select&Site=%3Cb%3Enowhere.example");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.head.find("charset=utf-8"), std::string::npos) << reply.head;
  // The address is echoed with its percent escapes as sent and just its "&" made "&amp;". The site
  // value is decoded first and then escaped, so %3Cb%3E arrives as &lt;b&gt; and can't open a tag.
  EXPECT_NE(reply.body.find("nosite /docs/WGScoutex.htm?KeyWord=select&amp;Site=%3Cb%3Enowhere.example|"
                            "&lt;b&gt;nowhere.example|select"),
            std::string::npos)
      << reply.body;
}

TEST_F(RankedSearch, LookChoosesTheTemplateSet) {
  EXPECT_NE(ranked_get("/docs/WGScoutex.htm?KeyWord=select&Look=2").header.find("<hdr set2 "), std::string::npos);
  // A missing, zero, too large or non-numeric Look falls back to set 1, whose header has no "set2"
  // before the query.
  for (const char* look : {"", "&Look=0", "&Look=11", "&Look=x"}) {
    const ranked_reply reply = ranked_get(std::string("/docs/WGScoutex.htm?KeyWord=select") + look);
    EXPECT_EQ(reply.header.rfind("<hdr q=", 0), 0u) << look << "\n" << reply.header;
  }
}

// Start counts the hits to skip, so Start=5 shows places 6 to 10 as page 2. A value past the end
// goes to the start of the last page, here 10, even with twenty digits, which no 64-bit integer
// holds. A negative or non-numeric value counts as 0.
TEST_F(RankedSearch, StartPagesThroughEveryHitOnce) {
  // The links are relative and stand in HTML, hence "&amp;". They spell KeyWord and Look out even
  // though the requests below send "keyword" and no Look.
  const std::string base = "WGScoutex.htm?KeyWord=paging&amp;Look=1&amp;Start=";
  const struct {
    std::string start;
    const char* first;
    const char* last;
    const char* page;
    std::string prev_url;
    std::string next_url;
  } cases[] = {
      {"", "1", "5", "1", "", base + "5"},
      {"&Start=5", "6", "10", "2", base + "0", base + "10"},
      {"&Start=10", "11", "12", "3", base + "5", ""},
      {"&Start=99", "11", "12", "3", base + "5", ""},  // beyond the last hit: the last page
      {"&Start=-3", "1", "5", "1", "", base + "5"},
      {"&Start=abc", "1", "5", "1", "", base + "5"},
      {"&Start=99999999999999999999", "11", "12", "3", base + "5", ""},
  };
  for (const auto& c : cases) {
    const ranked_reply reply = ranked_get("/docs/WGScoutex.htm?keyword=paging" + c.start);
    EXPECT_NE(reply.header.find(std::string("hits=12 first=") + c.first + " last=" + c.last + " page=" + c.page),
              std::string::npos)
        << c.start << "\n"
        << reply.header;
    // An empty address must leave nothing between "prev=" and " next=", so the first page is
    // checked for having no previous link as strictly as the others for having one.
    EXPECT_NE(reply.footer.find("prev=" + c.prev_url + " next=" + c.next_url + " "), std::string::npos)
        << c.start << "\n"
        << reply.footer;
    EXPECT_EQ(reply.footer.find("rel=\"prev\"") != std::string::npos, !c.prev_url.empty()) << reply.footer;
    EXPECT_EQ(reply.footer.find("rel=\"next\" href=\"" + c.next_url + "\">Next &raquo;</a>") != std::string::npos,
              !c.next_url.empty())
        << reply.footer;
    // The two closing templates exclude each other: WWWNEXT while more hits follow, WWWHOME on the
    // last page.
    EXPECT_EQ(reply.next, !c.next_url.empty()) << c.start;
    EXPECT_EQ(reply.home, c.next_url.empty()) << c.start;
    if (!reply.lines.empty()) {
      // The rank runs on over the pages while the number starts again at 1, so the first line for
      // Start=5 has rank 6 and number 1.
      EXPECT_EQ(reply.lines.front().rank, c.first);
      EXPECT_EQ(reply.lines.front().number, "1");
    }
  }
  // Following the next links lists every page once, and stores nothing.
  std::set<std::string> seen;
  for (const char* start : {"0", "5", "10"}) {
    for (const std::string& hit : links(ranked_get(std::string("/docs/WGScoutex.htm?KeyWord=paging&Start=") + start))) {
      // The insert fails for a link seen before, so an overlap between two pages shows here and a
      // gap shows in the count of 12 below.
      EXPECT_TRUE(seen.insert(hit).second) << hit;
    }
  }
  EXPECT_EQ(seen.size(), 12u);
  EXPECT_EQ(qs::last_search_number, 1u);
  // QS_WURLNEXT is the ranked link too, so a keyword-search set pages.
  const ranked_reply first = ranked_get("/docs/WGScoutex.htm?KeyWord=paging");
  EXPECT_NE(first.body.find("<next " + base + "5>"), std::string::npos) << first.body;
}

TEST_F(RankedSearch, HitLineShowsItsValuesEscaped) {
  ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=cartoon");
  ASSERT_EQ(reply.lines.size(), 1u) << reply.body;
  const ranked_line& hit = reply.lines[0];
  // The link is escaped twice over: "<", the quote and ">" are percent-coded for the address,
  // while "&" may stand in a path and is escaped for the HTML attribute.
  EXPECT_EQ(hit.link, "http://www.example.com/docs/t%3C%22&amp;%3E.htm");
  EXPECT_EQ(hit.title, "Tom &amp; Jerry &lt;b&gt;&quot;quoted&quot;&lt;/b&gt;");
  EXPECT_NE(hit.excerpt.find("<b>cartoon</b>"), std::string::npos) << hit.excerpt;
  EXPECT_EQ(hit.size, "812 bytes");
  EXPECT_EQ(hit.date, "2026-12-24");
  EXPECT_NE(reply.header.find("action=WGScoutex.htm "), std::string::npos) << reply.header;

  reply = ranked_get("/docs/WGScoutex.htm?KeyWord=lighthouses");
  ASSERT_EQ(reply.lines.size(), 1u);
  // A page without a title shows its link in the title's place, so the hit still has text to
  // click.
  EXPECT_EQ(reply.lines[0].title, "http://www.example.com/notitle.htm");

  // The query comes back escaped, whole, in the box of every page.
  reply = ranked_get("/docs/WGScoutex.htm?KeyWord=%3Cscript%3E+%22a%26b%22+" + std::string(300, 'q'));
  // The %26 inside the value is part of the query and doesn't end it, and the 300 letters come
  // back uncut, unlike the keyword search, which keeps nine characters.
  const std::string echoed = "q=&lt;script&gt; &quot;a&amp;b&quot; " + std::string(300, 'q') + " hits=0";
  EXPECT_NE(reply.nope.find(echoed), std::string::npos) << reply.nope;
  EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
}

TEST_F(RankedSearch, RepliesAreUtf8AndCountedLikeResultPages) {
  // The counter is read before the first request because the test checks its growth and not a
  // fixed value.
  const std::uint32_t before = get_u32(qs::usage_record, qs::usage::use_ever);
  ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=%C3%BCber");
  EXPECT_NE(reply.head.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << reply.head;
  EXPECT_NE(reply.header.find("q=\xC3\xBC"
                              "ber "),
            std::string::npos)
      << reply.header;
  EXPECT_EQ(get_u32(qs::usage_record, qs::usage::use_ever), before + 1);

  reply = ranked_get("/docs/WGScoutex.htm?KeyWord=nothingmatches");
  EXPECT_NE(reply.head.find("charset=utf-8"), std::string::npos) << reply.head;
  // A reply without hits has the same charset in its head but leaves the counter where the result
  // page put it.
  EXPECT_EQ(get_u32(qs::usage_record, qs::usage::use_ever), before + 1);

  // The start page is no ranked reply: its head stays as the option says.
  std::ofstream(root / "WWW" / "start.htm") << "<html><body>start</body></html>";
  // The stream that wrote the page was a temporary, so the file is closed and complete by the time
  // it is requested.
  const search_reply start = get("/start.htm");
  EXPECT_TRUE(start.handled);
  EXPECT_EQ(start.bytes.find("charset"), std::string::npos) << start.bytes;
}

// The first queries hold bytes that are no text, broken UTF-8, very long values and blanks. The
// rest place each piece of query syntax alone, in pairs, and before, after and between ordinary
// words, since a full-text engine could take such a piece as an operator. Either result page will
// do, as long as the status is 200.
TEST_F(RankedSearch, BadQueryBytesGiveAResultOrNoHitsPage) {
  strings queries = {
      "%00", "a%00b", "%FF%FE", "%C3", "%C3%28", "%ED%A0%80", std::string(10240, 'x'), std::string(3000, '%'),
      "",    "+",     "%20%20"};
  queries.push_back([] {  // far more words than a query keeps
    std::string words;
    for (int i = 0; i < 2000; ++i) words += "table+";
    return words;
  }());
  const strings syntax = {"%22", "*",   "-",   "(",   ")",   ":", "%2B", "^", "NEAR", "AND", "OR",  "NOT",
                          "%26", "%3D", "%3F", "%23", "%25", "'", "~",   "{", "}",    "/",   "%5C", ","};
  // With 24 pieces this adds 28 queries for each, 672 in all.
  for (const std::string& a : syntax) {
    queries.push_back(a);
    for (const std::string& b : syntax) queries.push_back(a + b);
    queries.push_back("table" + a);
    queries.push_back(a + "table");
    queries.push_back("table+" + a + "+select");
  }
  for (const std::string& query : queries) {
    const ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=" + query);
    // The first query with another status ends the test, because the hundreds after it would
    // likely repeat the same failure.
    ASSERT_EQ(reply.status, 200) << query;
    EXPECT_TRUE(reply.header != "" || reply.nope != "") << query << "\n" << reply.body;
    EXPECT_EQ(reply.body.find("wrong"), std::string::npos) << query;
  }
  // An ordinary search at the end shows that none of the queries before it left the module unable
  // to answer.
  EXPECT_EQ(links(ranked_get("/docs/WGScoutex.htm?KeyWord=vacuum")), strings{link("/vacuum.htm")});
}

TEST_F(RankedSearch, SearchLogNamesNewSearchesOnly) {
  // SetUp has already started the module, and both the index and the options can be changed only
  // while it is stopped.
  stop();
  write_ranked_index(fixture_pages());
  start_ranked({{29, "YES"}, {27, "YES"}});
  ranked_get("/docs/WGScoutex.htm?KeyWord=paging");
  ranked_get("/docs/WGScoutex.htm?KeyWord=paging&Start=0");
  ranked_get("/docs/WGScoutex.htm?KeyWord=paging&Start=5");
  int searches = 0;
  bool request_logged = false;
  for (const std::string& line : audit_lines()) {
    if (line.find("QS_WWW: Search for paging") != std::string::npos) {
      ++searches;
      EXPECT_NE(line.find("From "), std::string::npos) << line;
    }
    if (line.find("/docs/WGScoutex.htm?KeyWord=paging&Start=5") != std::string::npos) request_logged = true;
  }
  // The request without Start and the one with Start=0 each count as a new search. Start=5 turns a
  // page of the same search, so it adds no search line, though the request itself is still logged.
  EXPECT_EQ(searches, 2);
  EXPECT_TRUE(request_logged);
}

TEST_F(Ranked, AMissingFullTextFileIsMadeEmptyAndFindsNothing) {
  // Writes the keyword files alone, so the start has to create the full-text file. The word
  // "select" is in the keyword file, and hits=0 shows that the ranked search doesn't fall back on
  // it.
  write_index({{site, "\\A.HTM", {"select"}}});
  start_ranked();
  EXPECT_TRUE(std::filesystem::exists(root / "IDX" / "QS_WWWF.DAT"));
  const ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=select");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.nope.find("q=select hits=0"), std::string::npos) << reply.body;
}

// A keyword search without hits: the hit variables are empty, and it knows
// no total.
TEST_F(Ranked, NewVariablesOutsideRankedModeAreEmpty) {
  write_index({{site, "\\A.HTM", {"paging"}}});
  start_search({{11, "/docs/WGScoutex.htm"}});
  get("/docs/WGScoutex.htm?KeyWord=%3Cb%3E");
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"QS_WQUERY", "&lt;b&gt;"},
      {"QS_WHITS", ""},
      {"QS_WFIRST", "0"},
      {"QS_WLAST", "0"},
      {"QS_WRANK", "0"},
      {"QS_WHTITLE", ""},
      {"QS_WLINK", ""},
      {"QS_WEXCERPT", ""},
      {"QS_WKSIZE", ""},
      {"QS_WISODATE", ""},
      {"QS_WACTION", "WGScoutex.htm"},
      {"QS_WSITEQ", ""},
      {"QS_WPREVURL", ""},
      {"QS_WNEXTURL", ""},
      {"QS_WPREVLINK", ""},
      {"QS_WNEXTLINK", ""},
  };
  // The variables are expanded after the request has ended, so this reads the values it left
  // behind. Place numbers are "0" and the rest empty, apart from the escaped query and the action,
  // which is the last part of the search path.
  for (const auto& c : cases) EXPECT_STREQ(expand_text_variables(ref(c.name).c_str()), c.value) << c.name;
}

// The keyword search's places run on over its pages, the last one known
// once a hit is listed, and its next-page link is the stored search's.
TEST_F(Ranked, KeywordSearchGivesPlacesAndTheStoredNextLink) {
  std::vector<indexed_page> pages;
  for (int i = 0; i < 7; ++i) pages.push_back({site, "\\P" + std::to_string(i) + ".HTM", {"paging"}});
  write_index(pages);
  // These texts replace the standard templates of the same numbers. The hit line keeps the
  // "[number:text]" form, because that is what get() collects into hits.
  start_search({{12, "5"},
                {52, "<hdr " + ref("QS_WFIRST") + "-" + ref("QS_WLAST") + "|" + ref("QS_WHITS") + ">\n"},
                {62, "[" + ref("QS_WRANK") + ":" + ref("QS_WLAST") + "]\n"},
                {102, "<next " + ref("QS_WNEXTLINK") + ">\n"},
                {92, "<home " + ref("QS_WNEXTLINK") + ">\n"}});
  const search_reply first = get("/search?KeyWord=paging");
  // The header is written before the first hit, when the last place isn't known yet, so nothing
  // follows the dash. The total stays empty as well.
  EXPECT_NE(first.body.find("<hdr 1-|>"), std::string::npos) << first.body;
  EXPECT_EQ(first.hits, (strings{"1:1", "2:2", "3:3", "4:4", "5:5"}));
  // The whole body is searched because get() ends its next_link at the first ">", which here falls
  // inside the link's own tag.
  EXPECT_NE(first.body.find("<next <a class=\"next\" rel=\"next\" href=\"/search?keyword=paging&site=&index=2\">"
                            "Next &raquo;</a>>"),
            std::string::npos)
      << first.body;
  const search_reply second = get("/search?KeyWord=paging&Index=2");
  EXPECT_NE(second.body.find("<hdr 6-|>"), std::string::npos) << second.body;
  // Index=2 asks for the second page of five, so its places start at 6 and end with the seventh
  // hit.
  EXPECT_EQ(second.hits, (strings{"6:6", "7:7"}));
  EXPECT_NE(second.body.find("<home >"), std::string::npos) << second.body;
}

// RANKED NO in the file answers as a file without it, to the byte (bar the
// Date line, which the clock writes).
TEST_F(Ranked, RankedNoKeepsTheKeywordSearch) {
  auto without_date = [](std::string bytes) {
    const std::size_t at = bytes.find("Date: ");
    // Removes the text from "Date: " up to the line feed, which stays, so the remaining head lines
    // keep their places.
    if (at != std::string::npos) bytes.erase(at, bytes.find('\n', at) - at);
    return bytes;
  };
  // One search with more hits than a page holds, one for a shorter word, one with an unknown site
  // and one with a 150-letter word, so several kinds of reply are compared.
  const strings urls = {"/docs/WGScoutex.htm?KeyWord=paging", "/docs/WGScoutex.htm?KeyWord=pa",
                        "/docs/WGScoutex.htm?KeyWord=paging&Site=nowhere.example",
                        "/docs/WGScoutex.htm?KeyWord=" + std::string(150, 'x')};
  std::vector<strings> replies;
  for (const char* ranked : {"", "NO"}) {
    std::vector<indexed_page> pages;
    for (int i = 0; i < 12; ++i) pages.push_back({site, "\\P" + std::to_string(i) + ".HTM", {"paging"}});
    write_index(pages);
    option_values options = {{11, "/docs/WGScoutex.htm"}, {12, "5"}};
    // The empty string stands for a file without the option, so nothing is set in the first round.
    if (*ranked) options[122] = ranked;
    start_search(options);
    strings got;
    for (const std::string& url : urls) {
      const search_reply reply = get(url);
      // The handled flag goes in front of the bytes, so a request that was passed on differs from
      // one answered with the same bytes.
      got.push_back(std::to_string(reply.handled) + without_date(reply.bytes));
    }
    replies.push_back(got);
    stop();
  }
  EXPECT_EQ(replies[0], replies[1]);
  // Two runs that both failed would also be equal, so the first reply must show a real result
  // page: 12 hits at five a page need a next link.
  EXPECT_NE(replies[0][0].find("<next "), std::string::npos) << replies[0][0];
}

}  // namespace
