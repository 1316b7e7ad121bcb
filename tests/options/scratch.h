// Test support: a fresh working directory per test, file helpers, and a
// child process to watch fatal stops in.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

// Each test runs in its own empty directory, which is removed afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  temp_directory scratch_{"qs_options_"};
  const std::filesystem::path dir_ = scratch_.path();
};

struct child_result {
  int exit_code = -1;
  std::string err;
};

// Runs body in a forked child and collects its exit status and stderr.
inline child_result run_child(const std::function<void()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], 2);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  close(pipe_fds[1]);
  child_result result;
  char chunk[512];
  ssize_t got;
  while ((got = read(pipe_fds[0], chunk, sizeof chunk)) > 0) result.err.append(chunk, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// A fatal stop: exit status 90, the message on stderr and in CATASTRO.TXT.
inline void expect_fatal(const std::function<void()>& body, const std::string& message) {
  std::remove("CATASTRO.TXT");
  child_result r = run_child(body);
  EXPECT_EQ(r.exit_code, 90) << message;
  EXPECT_EQ(r.err, message + "\n");
  // One entry: "DD-MON-YY HH:MM:SS: message".
  std::string log = read_whole("CATASTRO.TXT");
  const std::size_t stamp_length = 18;
  EXPECT_TRUE(std::regex_match(log.substr(0, stamp_length),
                               std::regex("[0-9]{2}-[A-Z]{3}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << log;
  EXPECT_EQ(log.substr(std::min(log.size(), stamp_length)), ": " + message + "\n");
}
