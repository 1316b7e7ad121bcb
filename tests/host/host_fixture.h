// A started host in a fresh host directory, for tests that call the host
// services in process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/wghost/host_harness.h"
#include "tests/dos/temp_dir.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::string(QS_SOURCE_DIR) + "/dist/GALWEBD.MSG", dir.path() + "/GALWEBD.MSG");
    dir.mkdir("WWW");
    host_services_start();
  }
  void TearDown() override { host_shutdown(); }

  TempDir dir;
};

// The body of a reply: what follows the blank line after its head.
inline std::string reply_body(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}
