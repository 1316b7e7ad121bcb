// Runs console_child in a fresh temporary directory with its standard
// streams on pipes or on a pseudo-terminal, and collects what it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <termios.h>

// Files put into the child's working directory first: name and bytes.
using child_files = std::vector<std::pair<std::string, std::string>>;

struct child_result {
  std::string output;        // stdout (and, on a terminal, stderr)
  int exit_status = -1;      // exit code, or 128 + signal
  termios terminal_after{};  // the terminal's modes once the child is gone
};

// Standard input is a pipe already holding `input` and closed behind it;
// standard output a pipe.
child_result run_child_on_pipes(const std::string& scene, const std::string& input, const child_files& files = {});

// Standard streams on a pseudo-terminal with TERM=xterm. Once `trigger`
// appears in the output, `keys` are typed, or the child gets SIGTERM when
// `terminate` is set. A child still running after 20 s is killed (status
// -1), so a broken terminal mode fails the test instead of hanging it.
child_result run_child_on_terminal(const std::string& scene, const std::string& trigger, const std::string& keys,
                                   bool terminate);
