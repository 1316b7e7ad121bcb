// Mangled and raw URLs handed straight to the module's request routine
// through the host's per-request routine, in-process: every URL is answered
// or passed on, never a crash, and a normal search still works afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/wghost/host_harness.h"
#include "tests/robustness/mangled_input.h"
#include "tests/support/site_host.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class BadUrlInProcess : public testing::Test {
 protected:
  static void SetUpTestSuite() { start_suite(false); }
  static void start_suite(bool ranked) {
    drive = std::make_unique<temp_directory>("qs_urls_", temp_directory::current::leave);
    const fs::path drive_c = drive->path();
    std::string error;
    ASSERT_TRUE(lay_out_host(drive_c, ranked, error)) << error;
    inside_host_dir = std::make_unique<working_directory>(drive_c / "WGSERV");
    setenv("DOS_DRIVES", ("C=" + drive_c.string()).c_str(), 1);
    setenv("MCVPATH", (drive_c / "WGSERV").c_str(), 1);
    host_services_start();
    ASSERT_TRUE(host_load_module((std::string(QS_BIN_DIR) + "/QS_WWW.so").c_str(), "QS_WWW"));
    started = true;
  }
  static void TearDownTestSuite() {
    if (started) host_shutdown();
    started = false;
    inside_host_dir.reset();
    drive.reset();
  }
  void SetUp() override {
    if (!started) GTEST_SKIP();
  }

  static void expect_answered(const std::string& url, std::uint16_t protocol) {
    const host_reply reply = host_handle_request(url.c_str(), protocol);
    // Handled or not, the client gets a reply with a status line.
    EXPECT_EQ(reply.bytes.rfind("HTTP/1.", 0), 0u) << url;
  }

  static void expect_normal_search() {
    const host_reply reply = host_handle_request("/WGScoutex.htm?KeyWord=modem", 101);
    EXPECT_TRUE(reply.handled);
    EXPECT_NE(reply.bytes.find("<LI><A HREF=\"http://www.example.com/"), std::string::npos) << reply.bytes;
  }

  static std::unique_ptr<temp_directory> drive;
  static std::unique_ptr<working_directory> inside_host_dir;
  static bool started;
};
std::unique_ptr<temp_directory> BadUrlInProcess::drive;
std::unique_ptr<working_directory> BadUrlInProcess::inside_host_dir;
bool BadUrlInProcess::started = false;

TEST_F(BadUrlInProcess, MangledSearchUrlsOnEveryChannelProtocol) {
  std::mt19937 random(11);
  for (int i = 0; i < 1500; ++i) expect_answered(mangled_search_url(random), i % 2 ? 101 : 100);
  expect_normal_search();
}

TEST_F(BadUrlInProcess, RawBytesAfterEachPathTheModuleKnows) {
  // Bytes 0x01-0xFF (a zero ends the URL the server hands over) after the
  // search path, the start page, the graphics path, and at lengths around
  // the module's 120-character copy.
  static const char* const fronts[] = {"/WGScoutex.htm?KeyWord=",
                                       "/WGScoutex.htm",
                                       "/wgscoutex.htm?",
                                       "/Scoutex.htm",
                                       "/scoutex.htm?",
                                       "/qs_www/",
                                       "/QS_WWW/",
                                       "/",
                                       ""};
  std::mt19937 random(12);
  for (int i = 0; i < 1500; ++i) {
    std::string tail = random_bytes(random, random() % 3 ? random() % 40 : 100 + random() % 40);
    for (char& c : tail)
      if (c == '\0') c = '\x01';
    expect_answered(fronts[random() % std::size(fronts)] + tail, i % 2 ? 101 : 100);
  }
  expect_normal_search();
}

class RankedBadUrlInProcess : public BadUrlInProcess {
 protected:
  static void SetUpTestSuite() { start_suite(true); }

  // A result page, a no-hits page or a NOSITE reply: 200 in any case.
  static void expect_page(const std::string& url, std::uint16_t protocol) {
    const host_reply reply = host_handle_request(url.c_str(), protocol);
    EXPECT_TRUE(reply.handled) << url;
    EXPECT_EQ(reply.bytes.find(" 200 "), 8u) << url << "\n" << reply.bytes.substr(0, 200);
  }
};

TEST_F(RankedBadUrlInProcess, MangledQueriesGiveAPageWhateverTheirLength) {
  std::mt19937 random(13);
  for (int i = 0; i < 1500; ++i) expect_page(mangled_ranked_url(random), i % 2 ? 101 : 100);
  for (int i = 0; i < 500; ++i) expect_page(mangled_search_url(random), i % 2 ? 101 : 100);
  const host_reply reply = host_handle_request("/WGScoutex.htm?KeyWord=modem", 101);
  EXPECT_NE(reply.bytes.find("http://www.example.com/"), std::string::npos) << reply.bytes;
  EXPECT_NE(reply.bytes.find("charset=utf-8"), std::string::npos) << reply.bytes.substr(0, 200);
}

}  // namespace
