#include "tests/support/site_host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Sets the value (the last word) of option `name` in the message file, or
// appends the option (type B) when the file has none.
void set_option_value(const fs::path& message_file, const std::string& name, const std::string& value) {
  const std::string text = read_whole(message_file);
  const std::regex option("(\n" + name + " \\{[^}]*?)\\w+\\}");
  std::string changed = std::regex_replace(text, option, "$01" + value + "}", std::regex_constants::format_first_only);
  if (!std::regex_search(text, option)) changed += "\n" + name + " {" + value + "} B option\n";
  write_file(message_file, changed);
}

fs::path host_dir_of(const fs::path& drive_c) { return drive_c / "WGSERV"; }

}  // namespace

bool lay_out_host(const fs::path& drive_c, bool ranked, std::string& error) {
  const std::string lay_out = std::string("'") + QS_SOURCE_DIR + "/scripts/lay-out-host' '" + drive_c.string() +
                              "' 0 www.example.com '" + QS_BIN_DIR + "'";
  if (std::system(lay_out.c_str()) != 0) return error = "lay-out-host failed", false;
  const fs::path host_dir = host_dir_of(drive_c);
  set_option_value(host_dir / "QS_WWW.MSG", "RANKED", ranked ? "YES" : "NO");
  // Set 1 ships as the ranked search's page; sets 2 to 10 keep the keyword
  // search's templates, which its tests read.
  if (!ranked) set_option_value(host_dir / "QS_WWW.MSG", "DEFSET", "2");
  // The index is built again so that the full-text file matches the option.
  for (const char* file : {"QS_WWWK.DAT", "QS_WWWP.DAT", "QS_WWWD.DAT", "QS_WWWF.DAT"}) {
    fs::remove(host_dir / "QS_WWW" / file);
  }
  const std::string compile = "cd '" + host_dir.string() + "' && DOS_DRIVES='C=" + drive_c.string() + "' MCVPATH='" +
                              host_dir.string() + "' '" + QS_BIN_DIR + "/msgcomp' QS_WWW.MSG >/dev/null";
  if (std::system(compile.c_str()) != 0) return error = "msgcomp failed", false;
  if (run_indexer(drive_c) != 0) return error = "indexer failed", false;
  return true;
}

pid_t start_indexer(const fs::path& drive_c) {
  const std::string host_dir = host_dir_of(drive_c).string();
  const std::string drives = "C=" + drive_c.string();
  const std::string program = std::string(QS_BIN_DIR) + "/indexer";
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    if (chdir(host_dir.c_str()) != 0) _exit(126);
    setenv("DOS_DRIVES", drives.c_str(), 1);
    setenv("MCVPATH", host_dir.c_str(), 1);
    execl(program.c_str(), program.c_str(), "C:\\WGSERV\\WWW", "www.example.com", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

int wait_indexer(pid_t indexer) {
  int status = 0;
  if (indexer <= 0 || waitpid(indexer, &status, 0) != indexer) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool site_host::start(std::string& error) {
  drive_ = std::make_unique<temp_directory>("qs_http_", temp_directory::current::leave);
  drive_c = drive_->path();
  if (!lay_out_host(drive_c, ranked, error)) return false;
  const fs::path host_dir = host_dir_of(drive_c);
  // The console beside the host directory, not among the files it serves.
  host_ = std::make_unique<running_host>(
      host_start{host_dir,
                 {"QS_WWW"},
                 {{"DOS_DRIVES", "C=" + drive_c.string()}, {"MCVPATH", host_dir.string()}},
                 drive_c / "console.txt"});
  port = host_->port();
  if (port == 0) return error = "the host did not start listening", false;
  return true;
}

void site_host::stop() {
  host_.reset();
  drive_.reset();
  port = 0;
}
