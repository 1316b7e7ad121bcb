// Template set 1 of the shipped message file as a visitor gets it: a tiny
// site with fixed file dates and a fixed index date, one ranked search and
// one keyword search (RANKED NO), each page compared byte for byte with its
// golden file (golden/ranked_set1.html, golden/keyword_set1.html).
// QS_UPDATE_GOLDEN=1 writes the pages of this run as the new golden files.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/wghost/host_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct site_page {
  const char* path;
  std::string bytes;
  std::time_t modified;  // UTC
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Four pages that hold both words, each showing one way a hit is shown:
// an entity in the title, UTF-8 beyond Latin-1 and a size in KB, no title
// (its URL stands in), Windows-1252 bytes without a charset. One page
// without the words keeps the count honest.
const site_page pages[] = {
    {"index.htm",
     "<html><head><title>Modem &amp; club news</title></head><body>\n"
     "<h1>News</h1><p>The club meets on Friday. Bring your modem and a <b>null</b> cable.</p>\n"
     "</body></html>\n",
     1714557600},  // 2024-05-01
    {"guide/modems.htm",
     "<html><head><meta charset=\"utf-8\"><title>Choosing a modem \xe2\x80\x94 a guide</title></head><body>\n"
     "<p>" +
         repeated("Speeds, cables and settings for every line. ", 40) +
         "</p>\n<p>Members of the club lend a modem to try at home.</p>\n</body></html>\n",
     1704067200},  // 2024-01-01
    {"notitle.htm",
     "<html><body><script>var modem = 'not text';</script>\n"
     "<p>A page without a title about the club modem pool.</p></body></html>\n",
     1735689599},  // 2024-12-31
    {"cafe.htm",
     "<html><head><title>Caf\xe9 du club</title></head><body>\n"
     "<p>Le caf\xe9 du club a un modem \x93rapide\x94.</p></body></html>\n",
     1583020800},  // 2020-03-01
    {"other.htm", "<html><head><title>Other</title></head><body><p>Nothing to see here.</p></body></html>\n",
     1583020800},
};

const char* const fixed_clock = "2026-03-14 09:26:52";
const std::time_t indexed_at = 1773480412;  // the same instant, UTC
const char* const query = "/WGScoutex.htm?KeyWord=modem+club";

void set_file_time(const fs::path& path, std::time_t at) {
  const timeval times[2] = {{at, 0}, {at, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

class RankedGolden : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    setenv("DOS_CLOCK", fixed_clock, 1);

    const fs::path site = drive_c / "site";
    for (const site_page& page : pages) write_file(site / page.path, page.bytes);
    const std::string lay_out = "'" + std::string(QS_SOURCE_DIR) + "/scripts/lay-out-host' '" + drive_c.string() +
                                "' 0 www.example.com '" + QS_BIN_DIR + "' '" + site.string() + "'";
    ASSERT_EQ(std::system(lay_out.c_str()), 0);

    // The layout copies the pages with today's dates: give them theirs and
    // index afresh.
    host_dir = drive_c / "WGSERV";
    for (const site_page& page : pages) set_file_time(host_dir / "WWW" / page.path, page.modified);
    for (const auto& entry : fs::directory_iterator(host_dir / "QS_WWW"))
      if (entry.path().extension() == ".DAT") fs::remove(entry.path());
    setenv("DOS_DRIVES", ("C=" + drive_c.string()).c_str(), 1);
    setenv("MCVPATH", host_dir.c_str(), 1);
    const std::string index = "cd '" + host_dir.string() + "' && '" + QS_BIN_DIR +
                              "/indexer' 'C:\\WGSERV\\WWW' www.example.com </dev/null >/dev/null";
    ASSERT_EQ(std::system(index.c_str()), 0);
    // The page shows the keyword file's date as the time of indexing.
    set_file_time(host_dir / "QS_WWW" / "QS_WWWK.DAT", indexed_at);
    inside_host_dir = std::make_unique<working_directory>(host_dir);
  }

  // Starts host and module with option 122 (RANKED) set to `ranked`.
  void start(const std::string& ranked) {
    const std::string options = read_whole(host_dir / "QS_WWW.MSG");
    const std::string changed =
        std::regex_replace(options, std::regex("(\\nRANKED \\{[^}]*?)\\w+\\}"), "$01" + ranked + "}");
    ASSERT_NE(options.find("\nRANKED {"), std::string::npos) << "no RANKED option";
    write_file(host_dir / "QS_WWW.MSG", changed);
    host_services_start();
    started = true;
    ASSERT_TRUE(host_load_module((std::string(QS_BIN_DIR) + "/QS_WWW.so").c_str(), "QS_WWW"));
  }

  // The body of the reply to `url`, checked against its golden file.
  std::string page_against_golden(const char* url, const char* golden_name) {
    const host_reply reply = host_handle_request(url, 101);
    EXPECT_TRUE(reply.handled);
    const std::size_t head_end = reply.bytes.find("\r\n\r\n");
    EXPECT_NE(head_end, std::string::npos) << reply.bytes;
    if (head_end == std::string::npos) return "";
    const std::string page = reply.bytes.substr(head_end + 4);
    // Every reference of the templates was known and put in.
    EXPECT_EQ(page.find('\x01'), std::string::npos);
    const fs::path golden = fs::path(QS_SOURCE_DIR) / "tests/module/golden" / golden_name;
    if (std::getenv("QS_UPDATE_GOLDEN") != nullptr) write_file(golden, page);
    EXPECT_EQ(page, read_whole(golden)) << "QS_UPDATE_GOLDEN=1 rewrites " << golden;
    return reply.bytes;
  }

  void TearDown() override {
    if (started) host_shutdown();
    unsetenv("DOS_CLOCK");
  }

  temp_directory drive{"qs_golden_", temp_directory::current::leave};
  const fs::path drive_c = drive.path();
  fs::path host_dir;
  std::unique_ptr<working_directory> inside_host_dir;
  bool started = false;
};

TEST_F(RankedGolden, SetOnePageOfATwoWordSearch) {
  start("YES");
  const std::string reply = page_against_golden(query, "ranked_set1.html");
  const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
  EXPECT_NE(head.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << head;
}

// The keyword search fills set 1's hit lines from the page records: rank,
// link and title of each hit, and a count line without a total.
TEST_F(RankedGolden, SetOnePageOfAKeywordSearch) {
  start("NO");
  const std::string reply = page_against_golden("/WGScoutex.htm?KeyWord=modem", "keyword_set1.html");
  static const std::regex hit_line(
      R"re(<li><span class="rank">(\d+)\.</span> <a class="title" href="([^"]+)">([^<]+)</a>)re");
  std::vector<std::string> ranks, links, titles;
  for (std::sregex_iterator it(reply.begin(), reply.end(), hit_line), end; it != end; ++it) {
    ranks.push_back((*it)[1]);
    links.push_back((*it)[2]);
    titles.push_back((*it)[3]);
  }
  EXPECT_EQ(ranks, (std::vector<std::string>{"1", "2", "3", "4"}));
  for (const char* page : {"index.htm", "guide/modems.htm", "notitle.htm", "cafe.htm"}) {
    EXPECT_NE(std::find(links.begin(), links.end(), std::string("http://www.example.com/") + page), links.end())
        << page;
  }
  for (const char* title : {"Choosing a modem \xe2\x80\x94 a guide", "www.example.com/notitle.htm"}) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  }
  EXPECT_NE(reply.find("<span class=\"first\">1</span><span class=\"to\">-<span></span></span>"), std::string::npos);
}

}  // namespace
