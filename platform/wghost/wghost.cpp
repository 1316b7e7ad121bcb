// wghost: the host. Started in its host directory; loads the modules it is
// told to (command line, else WGHOST.CFG, one name a line, else QS_WWW),
// then serves until SIGTERM, SIGINT, SIGHUP or SIGQUIT.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/program_flags.h"
#include "host/text.h"
#include "platform/wghost/host_harness.h"
#include "platform/wghost/web_server.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> configured_modules(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
  if (!names.empty()) return names;
  std::ifstream config("WGHOST.CFG");
  std::string line;
  while (std::getline(config, line)) {
    const std::string_view name = trimmed(line, " \t\r");
    if (name.empty() || name.front() == ';' || name.front() == '#') continue;
    names.push_back(std::string(name));
  }
  if (names.empty()) names.push_back("QS_WWW");
  return names;
}

// NAME.so beside wghost first, then in the host directory.
std::string module_library(const std::string& name) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  for (const fs::path& directory : {error ? fs::path() : program.parent_path(), fs::current_path(error)}) {
    const fs::path candidate = directory / (name + ".so");
    if (!directory.empty() && fs::exists(candidate, error)) return candidate.string();
  }
  return "";
}

constexpr const char* usage =
    "Usage: wghost [MODULE ...]\n"
    "The host: started in its host directory, it compiles every NAME.MSG newer than its\n"
    "NAME.MCV, loads the modules (the command line, else one name a line in WGHOST.CFG,\n"
    "else QS_WWW; NAME.so beside wghost or in the host directory) and serves the web\n"
    "site of GALWEBD.MSG on its address and port (QS_PORT overrides the port).\n"
    "SIGTERM, SIGINT, SIGHUP or SIGQUIT shut it down in order.\n"
    "  --help       this text    --version   version and build\n";

}  // namespace

int main(int argc, char** argv) {
  if (standard_flag_answered(argc, argv, "wghost", usage)) return 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A stop asked for while the modules start waits until the web server
  // takes it: a module whose entry has run is always told of the shutdown.
  sigset_t stops;
  sigemptyset(&stops);
  for (const int stop : host_stop_signals) sigaddset(&stops, stop);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  // A client that goes away while a file is sent to it must end only its
  // own connection.
  std::signal(SIGPIPE, SIG_IGN);
  // Before the first commit point reads it; a setting of the sysop's stays.
  setenv("QS_COMMIT_INTERVAL_MS", std::to_string(host_commit_tick.count()).c_str(), 0);
  host_services_start();
  for (const std::string& name : configured_modules(argc, argv)) {
    const std::string library = module_library(name);
    if (library.empty()) {
      std::printf("Module %s not found (%s.so beside wghost or in the host directory)\n", name.c_str(), name.c_str());
      continue;
    }
    host_load_module(library.c_str(), name.c_str());
  }
  return run_web_server();
}
