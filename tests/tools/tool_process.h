// Test support for the command-line tools: a fresh working directory per
// test, file helpers, and running a tool binary as a child process.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/nobody_program.h"

class ToolDir : public ::testing::Test {
 protected:
  // An empty working directory again, for the next row of a table.
  void start_afresh() { tools_.empty(); }

  temp_directory tools_{"qs_tools_"};
  const std::filesystem::path dir_ = tools_.path();
};

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string shipped(const std::string& name) { return read_whole(std::string(QS_SOURCE_DIR) + "/dist/" + name); }

inline std::string tool_path(const std::string& name) { return std::string(QS_BIN_DIR) + "/" + name; }

struct tool_result {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

// Runs in the child just before the tool starts: limits.
using before_tool = void (*)();

// Who runs the tool: the tests' own user, or nobody when that is root.
enum class tool_user { own, nobody };

// Starts a tool in the current directory with standard input from /dev/null
// and its output into fd; returns its pid.
inline pid_t start_tool(const std::string& name, const std::vector<std::string>& args, int out_fd,
                        before_tool prepare = nullptr, tool_user user = tool_user::own) {
  const bool as_nobody = user == tool_user::nobody && geteuid() == 0;
  std::string path = as_nobody ? program_nobody_can_run(tool_path(name)) : tool_path(name);
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    FILE* null_in = std::freopen("/dev/null", "r", stdin);
    (void)null_in;
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (prepare) prepare();
    if (as_nobody) become_nobody_if_root();
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

inline tool_result run_tool(const std::string& name, const std::vector<std::string>& args,
                            before_tool prepare = nullptr, tool_user user = tool_user::own) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = start_tool(name, args, fds[1], prepare, user);
  close(fds[1]);
  tool_result result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
