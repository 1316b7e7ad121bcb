// The running host shows the figures of a newer index, written by the
// indexer while the host serves, without a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/module/result_links.h"
#include "tests/support/http_client.h"
#include "tests/support/site_host.h"

namespace {

struct figures {
  long pages = -1;
  long keywords = -1;
};

figures start_page_figures(int port) {
  const http_reply reply = http_get(port, "/Scoutex.htm");
  static const std::regex shown(R"((\d+) pages, (\d+) keywords)");
  std::smatch found;
  if (!std::regex_search(reply.body, found, shown)) return {};
  return {std::stol(found[1]), std::stol(found[2])};
}

TEST(RunningHost, ShowsTheFiguresOfANewerIndexWithoutARestart) {
  site_host host;
  std::string error;
  ASSERT_TRUE(host.start(error)) << error;
  const figures before = start_page_figures(host.port);
  ASSERT_GT(before.pages, 0);

  // The host tells a newer index by the keyword file's directory entry,
  // whose time has a two-second step: a run within the same step that leaves
  // the file's size as it was would go unseen.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  std::ofstream(host.drive_c / "WGSERV" / "WWW" / "ADDED.HTM")
      << "<html><head><title>Added</title></head><body>zanzibarquux yodelwort</body></html>\n";
  ASSERT_EQ(run_indexer(host.drive_c), 0);

  figures after;
  for (int i = 0; i < 50 && after.pages != before.pages + 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = start_page_figures(host.port);
  }
  EXPECT_EQ(after.pages, before.pages + 1);
  EXPECT_GT(after.keywords, before.keywords);
  const http_reply result = http_get(host.port, "/WGScoutex.htm?KeyWord=zanzibarquux");
  EXPECT_NE(result.body.find("added.htm"), std::string::npos) << result.body;
  host.stop();
}

}  // namespace
