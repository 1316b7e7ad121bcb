// The start page with its markers filled and the credit footer, and the
// graphics served from the graphics directory.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "module/page_writer.h"
#include "tests/module/search_host.h"

namespace {

using StartPage = SearchHost;

// The same marker may stand twice and in either case, and each copy is filled, while an unknown
// one such as [%%QS_WDOMAIN%%] passes through unchanged. The remembered word is escaped, so <b>xy
// appears as &lt;b&gt;xy.
TEST_F(StartPage, MarkersAreFilledAndTheFooterAdded) {
  write_index({{"www.example.com", "\\A.HTM", {"<b>xy"}}});
  write_file(root / "WWW" / "START.HTM",
             "<p>[%%QS_WPAGES%%] [%%qs_wkwmax%%] [%%QS_WPAGES%%] [%%QS_USE_KEY%%] [%%QS_USE_EVER%%] "
             "[%%QS_WDOMAIN%%] [%%QS_USE_IP%%]</p></BODY></html>");
  start_search();
  get("/search?KeyWord=%3Cb%3Exy");  // one counted page remembers its word
  // Both rounds expect the same count of 1 for QS_USE_EVER, so fetching the start page must not
  // count as a search. The second URL also shows that letter case and a query string do not change
  // which page is served.
  for (const char* url : {"/start.htm", "/START.HTM?from=here"}) {
    const search_reply reply = get(url);
    ASSERT_TRUE(reply.handled) << url;
    // The credit footer is expected where </BODY> stood, before </html>. The final NUL is part of
    // the body; it is built with std::string(1, '\0') because a "\0" literal would append nothing.
    EXPECT_EQ(reply.body, std::string("<p>1 10 1 &lt;b&gt;xy 1 [%%QS_WDOMAIN%%] 127.0.0.1</p>") + qs::credit_footer +
                              "</html>" + std::string(1, '\0'))
        << url;
  }
}

TEST_F(StartPage, LastSearchSaysNoneBeforeTheFirstAndThenItsEscapedWord) {
  write_index({{"www.example.com", "\\A.HTM", {"<b>xy"}}});
  write_file(root / "WWW" / "START.HTM", "<p>[%%QS_USE_LAST%%]</p>");
  start_search();
  EXPECT_EQ(get("/start.htm").body, "<p>no searches yet</p>" + std::string(1, '\0'));
  get("/search?KeyWord=%3Cb%3Exy");
  const std::string shown = get("/start.htm").body;
  // The clock is not fixed, so only the shape of the date and time is matched. regex_search is
  // needed because the body's trailing NUL would make a whole-string match fail.
  static const std::regex last(R"(<p>&lt;b&gt;xy on \d\d-[A-Z]{3}-\d\d at \d\d:\d\d:\d\d</p>)");
  EXPECT_TRUE(std::regex_search(shown, last)) << shown;
}

TEST_F(StartPage, PagesOfTheBufferSizeOrMoreAreLeftAlone) {
  struct {
    std::size_t size;
    bool served;
  } cases[] = {{16381, true}, {16382, true}, {16383, false}};
  for (const auto& c : cases) {
    const std::string marker = "[%%QS_WKWMAX%%]";
    // Padding brings the file to exactly c.size bytes, marker included. At 16382 the 15-character
    // marker stays although "10" is shorter, so the page's size decides, not the growth.
    write_file(root / "WWW" / "START.HTM", marker + std::string(c.size - marker.size(), 'x'));
    start_search();
    const search_reply reply = get("/start.htm");
    EXPECT_EQ(reply.handled, c.served) << c.size;
    if (c.served) {
      // A full buffer keeps its markers: nothing may grow past it.
      const std::string expected_start = c.size < 16382 ? "10x" : marker;
      EXPECT_EQ(reply.body.rfind(expected_start, 0), 0u) << c.size;
      EXPECT_EQ(reply.body.back(), '\0');
    }
    // Each round stops the module it started before the next round rewrites START.HTM.
    stop();
  }
}

// QS_USE_KEY of nine apostrophes is 45 characters once escaped: a start page
// near the buffer's size keeps the marker rather than grow past it.
TEST_F(StartPage, MarkerValuesThatWouldOverflowTheBufferAreNotPut) {
  const std::string word(9, '\'');
  const std::string marker = "[%%QS_USE_KEY%%]";
  struct {
    std::size_t size;
    bool replaced;
  } cases[] = {{16300, true}, {16370, false}};
  // The marker has 16 characters and its value 45, so filling it adds 29: 16300 becomes 16329 and
  // fits, while 16370 would become 16399.
  for (const auto& c : cases) {
    write_index({{"www.example.com", "\\A.HTM", {word}}});
    write_file(root / "WWW" / "START.HTM", marker + std::string(c.size - marker.size(), 'x'));
    start_search();
    // The hit proves that the decoded apostrophes were searched for; without it the page would
    // have no word to put and the size check would mean nothing.
    ASSERT_EQ(get("/search?KeyWord=%27%27%27%27%27%27%27%27%27").hits.size(), 1u);
    const search_reply reply = get("/start.htm");
    ASSERT_TRUE(reply.handled) << c.size;
    std::string escaped;
    for (int i = 0; i < 9; ++i) escaped += "&#39;";
    // rfind with position 0 is a prefix test. The three x's show that the padding follows the
    // value or marker directly.
    EXPECT_EQ(reply.body.rfind(c.replaced ? escaped + "xxx" : marker + "xxx", 0), 0u) << c.size;
    EXPECT_EQ(reply.body.back(), '\0');
    stop();
  }
}

TEST_F(StartPage, GraphicsComeFromTheGraphicsDirectoryByName) {
  write_file(root / "GFX" / "LOGO.GIF", "GIF89a-bytes");
  write_file(root / "WWW" / "SECRET.GIF", "not a graphic of the module");
  start_search();
  EXPECT_EQ(get("/qs_www/logo.gif").body, "GIF89a-bytes");
  EXPECT_EQ(get("/some/where/QS_WWW/LOGO.GIF").body, "GIF89a-bytes");
  // As file patterns, *.GIF and L?GO.GIF would both match LOGO.GIF, so they must be taken as plain
  // names and never expanded.
  for (const char* url : {"/QS_WWW/missing.gif", "/QS_WWW/*.GIF", "/QS_WWW/L?GO.GIF", "/QS_WWW/..\\..\\SECRET.GIF"}) {
    EXPECT_NE(get(url).body, "GIF89a-bytes") << url;
  }
  bool logged = false;
  // One matching line among all audit lines is enough; the test does not ask for one per failed
  // request.
  for (const std::string& line : audit_lines()) logged |= line.find("Graphic Not Found") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
