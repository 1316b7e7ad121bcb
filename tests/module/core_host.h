// A fresh host directory with the module's option file, the real host
// services started in it, and the module started and shut down by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Options of QS_WWW.MSG by number; what a test does not give has a default.
using option_values = std::map<int, std::string>;

class CoreHost : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes QS_WWW.MSG (the defaults with `changes`) into the host directory;
  // option 122 (RANKED) is appended only when `changes` gives it.
  void write_options(const option_values& changes = {});
  // host_services_start, then (with the options written) the module's entry.
  void start_host();
  void start_module(const option_values& changes = {});
  void start(const option_values& changes = {}) {
    start_host();
    start_module(changes);
  }
  // The module's shutdown (through the host) and the host's end.
  void stop();

  // The host path of a DOS path (drive C is the host directory).
  std::filesystem::path host_file(const std::string& dos_path) const;
  // Audit trail lines written so far.
  std::vector<std::string> audit_lines() const;

  temp_directory host_dir{"qs_core_"};  // the working directory while the test runs
  const std::filesystem::path root = host_dir.path();

 private:
  bool running = false;
};
