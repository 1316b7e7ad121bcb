/*
 * Runs wghost as a forked child and learns its port by polling the console file that receives the
 * child's standard output. The constructor ends with a port, with the exit status of a child that
 * ended early, or with neither. After stop has returned, pid_ is -1, so a later stop or the
 * destructor neither signals nor waits again.
 */
#include "tests/support/running_host.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace {

int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

running_host::running_host(const host_start& start)
    : console_(start.console.empty() ? start.host_dir / "CONSOLE.TXT" : start.console) {
  std::error_code ignored;
  // A console left by an earlier host could hold a matching line and give a stale port.
  std::filesystem::remove(console_, ignored);
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(start.host_dir.c_str()) != 0) _exit(111);
    if (std::freopen(console_.c_str(), "w", stdout) == nullptr) _exit(111);
    for (const auto& [name, value] : start.environment) setenv(name.c_str(), value.c_str(), 1);
    const std::string program = std::string(QS_BIN_DIR) + "/wghost";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& module : start.modules) argv.push_back(const_cast<char*>(module.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(112);
  }
  static const std::regex listening(R"(Listening on http://127\.0\.0\.1:([0-9]+)/)");
  // The sleeps are counted, not the clock: 15000 ms in steps of 20 allows 750 looks.
  for (int waited = 0; waited < http_patience_ms && port_ == 0; waited += 20) {
    std::smatch found;
    const std::string console = read_whole(console_);
    if (std::regex_search(console, found, listening)) port_ = std::stoi(found[1]);
    if (port_ != 0 || console.find("Cannot listen") != std::string::npos) break;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      ended_ = status_of(raw);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

running_host::~running_host() {
  if (pid_ > 0) stop();
}

int running_host::stop(int signal) {
  if (pid_ <= 0) return ended_.value_or(-1);
  // A child the constructor has already reaped gets no signal, since its pid may belong to another
  // process by now.
  if (!ended_) {
    kill(pid_, signal);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    ended_ = status_of(raw);
  }
  pid_ = -1;
  return *ended_;
}
