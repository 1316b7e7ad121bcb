// Page names and titles from the indexed tree that try to break out of the
// HTML they are written into, through the keyword search's and the ranked
// search's result pages: each value is escaped for where it stands, and an
// ordinary page keeps its link as it has always been.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/module/ranked_host.h"

namespace {

constexpr const char* site = "www.example.com";

struct hostile_case {
  const char* what;
  std::string file_name;  // as PageDat holds it
  std::string title;
  std::string word;         // the one word that finds the page
  std::string furl;         // QS_WFURL as written into HREF="..."
  std::string fname;        // QS_WFNAME
  std::string shown_title;  // QS_WTITLE
};

const std::vector<hostile_case> cases = {
    {"a name that closes the attribute", "\\\"><SVG ONLOAD=ALERT(1)>.HTM", "x", "svgword",
     "http://www.example.com/%22%3e%3csvg%20onload=alert(1)%3e.htm", "\\&quot;&gt;&lt;SVG ONLOAD=ALERT(1)&gt;.HTM",
     "x"},
    {"a single quote and an ampersand", "\\A'B&C.HTM", "Tom & \"Jerry\" <b>", "quoteword",
     "http://www.example.com/a%27b&amp;c.htm", "\\A&#39;B&amp;C.HTM", "Tom &amp; &quot;Jerry&quot; _b_"},
    {"bytes above ASCII",
     "\\\xC3\x9C"
     "BER.HTM",
     "\xC3\xBC"
     "ber",
     "uberword", "http://www.example.com/%c3%9cber.htm",
     "\\\xC3\x9C"
     "BER.HTM",
     "\xC3\xBC"
     "ber"},
    {"an ordinary name", "\\DIR\\PAGE_1-A.HTM", "Plain page", "plainword", "http://www.example.com/dir/page_1-a.htm",
     "\\DIR\\PAGE_1-A.HTM", "Plain page"},
};

// One hit line: the keyword search's link and title, the file name, and the ranked
// link and title.
option_values line_template() {
  return {{62, "<LI><A HREF=\"" + ref("QS_WFURL") + "\">" + ref("QS_WTITLE") + "</A>|" + ref("QS_WFNAME") +
                   "|<a href=\"" + ref("QS_WLINK") + "\">" + ref("QS_WHTITLE") + "</a>\n"}};
}

struct shown_line {
  std::string furl, title, fname, link, hit_title;
};

std::vector<shown_line> shown_lines(const std::string& body) {
  static const std::regex line(R"re(<LI><A HREF="([^"]*)">([^<]*)</A>\|([^|]*)\|<a href="([^"]*)">([^<]*)</a>\n)re");
  std::vector<shown_line> out;
  for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it) {
    out.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
  }
  return out;
}

// No value may carry a character that could end its text or attribute.
void expect_inert(const shown_line& line, const char* what) {
  for (const std::string* value : {&line.furl, &line.title, &line.fname, &line.link, &line.hit_title}) {
    EXPECT_EQ(value->find_first_of("<>\"'"), std::string::npos) << what << ": " << *value;
  }
}

class HostileNames : public RankedHost {
 protected:
  void SetUp() override {
    RankedHost::SetUp();
    std::vector<ranked_page> pages;
    for (const hostile_case& c : cases) pages.push_back({{site, c.file_name, {c.word}, c.title}, c.word + " text"});
    write_ranked_index(pages);
  }
};

TEST_F(HostileNames, KeywordSearchEscapesEveryValueForItsPlace) {
  start_search(line_template());
  for (const hostile_case& c : cases) {
    const search_reply reply = get("/search?Keyword=" + c.word);
    const std::vector<shown_line> lines = shown_lines(reply.body);
    ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << reply.body;
    EXPECT_EQ(lines[0].furl, c.furl) << c.what;
    EXPECT_EQ(lines[0].title, c.shown_title) << c.what;
    EXPECT_EQ(lines[0].fname, c.fname) << c.what;
    expect_inert(lines[0], c.what);
  }
}

TEST_F(HostileNames, RankedSearchEscapesEveryValueForItsPlace) {
  start_ranked(line_template());
  for (const hostile_case& c : cases) {
    const ranked_reply reply = ranked_get("/docs/WGScoutex.htm?KeyWord=" + c.word);
    const std::vector<shown_line> lines = shown_lines(reply.body);
    ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << reply.body;
    EXPECT_EQ(lines[0].furl, c.furl) << c.what;
    expect_inert(lines[0], c.what);
  }
}

}  // namespace
