// wghost running over a host directory laid out from dist/ by
// scripts/lay-out-host (sample site indexed), on 127.0.0.1 and a free port,
// stopped by SIGTERM when the test ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Lays out drive C from dist/ with scripts/lay-out-host and the sample site
// indexed, with option 122 (RANKED) set to `ranked` whatever dist/ ships;
// for the keyword search, set 2 (the keyword search's templates) is the
// default set.
// False, with the reason in `error`, when a step failed.
bool lay_out_host(const std::filesystem::path& drive_c, bool ranked, std::string& error);

// Runs the indexer over the host's site (C:\WGSERV\WWW) again; false when
// it failed.
bool run_indexer(const std::filesystem::path& drive_c);

struct running_host {
  std::filesystem::path drive_c;
  pid_t pid = -1;
  int port = 0;
  bool ranked = false;  // the ranked search instead of the keyword search

  // False, with the reason in `error`, when the host did not come up.
  bool start(std::string& error);
  void stop();
};

struct http_reply {
  int status = 0;
  std::string head;
  std::string body;
  std::string header(const std::string& name) const;  // "" when absent
};

// One GET over its own connection; HTTP/1.0 unless http11.
http_reply http_get(int port, const std::string& target, bool http11 = false);

// The hit links of a result page, in page order, and its next-page link ("").
std::vector<std::string> hit_links(const std::string& body);
std::string next_link(const std::string& body);
