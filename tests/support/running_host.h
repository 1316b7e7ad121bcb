// Test support: wghost as a child process in a host directory, on
// 127.0.0.1 and (unless told otherwise) a free port, waited for until it
// listens and stopped when the test is done with it.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct host_start {
  std::filesystem::path host_dir;    // where wghost runs
  std::vector<std::string> modules;  // its arguments; none: WGHOST.CFG decides
  // Set in the host's environment only, e.g. {"DOS_CLOCK", "2026-12-31 23:59:59"}.
  std::vector<std::pair<std::string, std::string>> environment;
  // Where the host's console goes; empty: CONSOLE.TXT in the host directory
  // (an earlier host's file is removed first).
  std::filesystem::path console;
};

class running_host {
 public:
  // Starts wghost and waits until its console names the port it listens on,
  // says it cannot listen, or the host ends; gives up after the patience of
  // the HTTP client.
  explicit running_host(const host_start& start);
  // Stops a host that is still running (SIGTERM).
  ~running_host();
  running_host(const running_host&) = delete;
  running_host& operator=(const running_host&) = delete;

  // The port it listens on; 0 when it did not come up.
  int port() const { return port_; }
  const std::filesystem::path& console_file() const { return console_; }

  // Sends signal (0: none, the host ends by itself) and waits for the host's
  // end; returns its exit status, or 128 + the signal that ended it.
  int stop(int signal = SIGTERM);

 private:
  std::filesystem::path console_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::optional<int> ended_;  // the status of a host that ended by itself
};
