// A started host in a fresh host directory, for tests that call the host
// services in process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/wghost/host_harness.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::string(QS_SOURCE_DIR) + "/dist/GALWEBD.MSG", dir.path() + "/GALWEBD.MSG");
    dir.mkdir("WWW");
    host_services_start();
  }
  void TearDown() override { host_shutdown(); }

  temp_directory dir;
};
