// Child process plumbing for the console tests.
#include "tests/console/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

std::string child_path() { return std::string(QS_BIN_DIR) + "/console_child"; }

// execl returns only when it fails. _exit then ends the forked copy without running the test
// program's exit handlers or flushing its inherited output buffers a second time.
[[noreturn]] void exec_child(const std::string& scene) {
  std::string path = child_path();
  execl(path.c_str(), path.c_str(), scene.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// A child ended by SIGTERM, signal 15, is reported as 143.
int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Waits up to timeout_ms for the first bytes, then takes whatever else is ready without waiting
// again. End of file or an error ends the loop at once, since poll would go on reporting such a
// descriptor as ready.
void read_available(int fd, std::string& out, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, timeout_ms) > 0) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    out.append(buffer, static_cast<std::size_t>(n));
    timeout_ms = 0;
  }
}

}  // namespace

child_result run_child_on_pipes(const std::string& scene, const std::string& input, const child_files& files) {
  child_result result;
  // The child's own empty working directory, removed after it.
  const temp_directory directory("console_", temp_directory::current::leave);
  for (const auto& [name, bytes] : files) directory.write(name, bytes);
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return result;
  // Small inputs fit the pipe, so all of it is there before the child reads.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return result;
  // Closed before the fork so that the child does not inherit a write end; otherwise its standard
  // input would never reach end of file.
  close(in[1]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(out[0]);
    close(out[1]);
    // The directory is changed in the child, so the test process keeps its own.
    if (chdir(directory.path().c_str()) != 0) _exit(126);
    exec_child(scene);
  }
  close(in[0]);
  // While the parent held this write end, the read loop below would never see end of file.
  close(out[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int raw = 0;
  // The child is waited for after its output has been drained; the other way round, a child
  // filling the pipe would block and both would wait forever.
  waitpid(pid, &raw, 0);
  result.exit_status = status_of(raw);
  return result;
}

child_result run_child_on_terminal(const std::string& scene, const std::string& trigger, const std::string& keys,
                                   bool terminate) {
  child_result result;
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  const temp_directory directory("console_", temp_directory::current::leave);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // A process can take a controlling terminal only as the leader of a session that has none, so
    // setsid must come before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    setenv("TERM", "xterm", 1);
    if (chdir(directory.path().c_str()) != 0) _exit(126);
    exec_child(scene);
  }
  // An empty trigger counts as already seen, so neither keys nor a signal are sent.
  bool triggered = trigger.empty();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int raw = 0;
  for (;;) {
    read_available(master, result.output, 20);
    // The whole output so far is searched, so a trigger split between two reads is still found.
    if (!triggered && result.output.find(trigger) != std::string::npos) {
      triggered = true;
      if (terminate) kill(pid, SIGTERM);
      if (!keys.empty() && write(master, keys.data(), keys.size()) < 0) break;
    }
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      result.exit_status = status_of(raw);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      break;
    }
  }
  // Picks up what the child wrote between the last read and its end.
  read_available(master, result.output, 0);
  // The parent's own slave descriptor keeps the terminal alive after the child, so its modes can
  // still be read; this has to happen before the closes.
  tcgetattr(slave, &result.terminal_after);
  close(master);
  close(slave);
  return result;
}
