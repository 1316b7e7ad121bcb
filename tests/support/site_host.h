// Test support: the search module inside wghost, over a host directory laid
// out from dist/ by scripts/lay-out-host with the sample site indexed, on
// 127.0.0.1 and a free port; and the indexer run over that host's site.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/running_host.h"
#include "tests/support/temp_dir.h"

// Lays out drive C from dist/ with scripts/lay-out-host and the sample site
// indexed, with option 122 (RANKED) set to `ranked` whatever dist/ ships;
// for the keyword search, set 2 (the keyword search's templates) is the
// default set. False, with the reason in `error`, when a step failed.
bool lay_out_host(const std::filesystem::path& drive_c, bool ranked, std::string& error);

// Starts the indexer over C:\WGSERV\WWW for www.example.com, as the sysop
// would in the host directory, with its standard streams on /dev/null;
// wait_indexer returns its exit status (-1 when it did not exit normally).
pid_t start_indexer(const std::filesystem::path& drive_c);
int wait_indexer(pid_t indexer);
inline int run_indexer(const std::filesystem::path& drive_c) { return wait_indexer(start_indexer(drive_c)); }

class site_host {
 public:
  explicit site_host(bool ranked = false) : ranked(ranked) {}

  // Lays out a fresh drive C and starts the host on it. False, with the
  // reason in `error`, when the host did not come up.
  bool start(std::string& error);
  // Stops the host and removes drive C.
  void stop();

  const bool ranked;  // the ranked search instead of the keyword search
  std::filesystem::path drive_c;
  int port = 0;

 private:
  std::unique_ptr<temp_directory> drive_;
  std::unique_ptr<running_host> host_;
};
