/*
 * Runs the host program as a child process over a temporary drive C, and talks to it over loopback
 * sockets as a web client would. start() makes the directory, has it laid out and indexed, and
 * learns the port from the child's console; http_get() then needs that port. stop() works from the
 * pid and drive_c that start() left behind, so it is also what cleans up after a start() that
 * failed halfway. The link functions at the end read a reply's body by pattern.
 */
#include "tests/module/search_running_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "host/text.h"

namespace {

// Sets the value (the last word) of option `name` in the message file, or
// appends the option (type B) when the file has none.
void set_option_value(const std::filesystem::path& message_file, const std::string& name, const std::string& value) {
  std::ifstream in(message_file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The lazy part stops at the earliest point from which word characters run up to the brace, so
  // the whole last word is replaced: "{Set 1}" with value 2 becomes "{Set 2}". The group is
  // written $01 because $1 followed by a value of 2 would read as group 12.
  const std::regex option("(\n" + name + " \\{[^}]*?)\\w+\\}");
  std::string changed = std::regex_replace(text, option, "$01" + value + "}", std::regex_constants::format_first_only);
  if (!std::regex_search(text, option)) changed += "\n" + name + " {" + value + "} B option\n";
  std::ofstream(message_file, std::ios::binary | std::ios::trunc) << changed;
}

// The start of a shell command run in the host directory with its drives.
std::string host_environment(const std::filesystem::path& drive_c) {
  const std::string host_dir = (drive_c / "WGSERV").string();
  return "cd '" + host_dir + "' && DOS_DRIVES='C=" + drive_c.string() + "' MCVPATH='" + host_dir + "' ";
}

}  // namespace

bool lay_out_host(const std::filesystem::path& drive_c, bool ranked, std::string& error) {
  const std::string lay_out = std::string("'") + QS_SOURCE_DIR + "/scripts/lay-out-host' '" + drive_c.string() +
                              "' 0 www.example.com '" + QS_BIN_DIR + "'";
  // The comma expression stores the reason first and then returns false.
  if (std::system(lay_out.c_str()) != 0) return error = "lay-out-host failed", false;
  const std::filesystem::path host_dir = drive_c / "WGSERV";
  // The message file must be changed before msgcomp compiles it below.
  set_option_value(host_dir / "QS_WWW.MSG", "RANKED", ranked ? "YES" : "NO");
  // Set 1 ships as the ranked search's page; sets 2 to 10 keep the keyword
  // search's templates, which its tests read.
  if (!ranked) set_option_value(host_dir / "QS_WWW.MSG", "DEFSET", "2");
  // The index is built again so that the full-text file matches the option.
  for (const char* file : {"QS_WWWK.DAT", "QS_WWWP.DAT", "QS_WWWD.DAT", "QS_WWWF.DAT"}) {
    std::filesystem::remove(host_dir / "QS_WWW" / file);
  }
  if (std::system((host_environment(drive_c) + "'" + QS_BIN_DIR + "/msgcomp' QS_WWW.MSG >/dev/null").c_str()) != 0) {
    return error = "msgcomp failed", false;
  }
  if (!run_indexer(drive_c)) return error = "indexer failed", false;
  return true;
}

bool run_indexer(const std::filesystem::path& drive_c) {
  const std::string indexer =
      std::string("'") + QS_BIN_DIR + "/indexer' 'C:\\WGSERV\\WWW' www.example.com </dev/null >/dev/null";
  return std::system((host_environment(drive_c) + indexer).c_str()) == 0;
}

bool running_host::start(std::string& error) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qs_http_XXXXXX").string();
  // mkdtemp fills in the X's in place. drive_c is set only once the directory exists, so stop()
  // never removes one that was not made.
  if (mkdtemp(pattern.data()) == nullptr) return error = "no temp directory", false;
  drive_c = pattern;
  if (!lay_out_host(drive_c, ranked, error)) return false;

  int output[2];
  if (pipe(output) != 0) return error = "no pipe", false;
  const std::string host_dir = (drive_c / "WGSERV").string();
  pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    if (chdir(host_dir.c_str()) != 0) _exit(126);
    setenv("DOS_DRIVES", ("C=" + drive_c.string()).c_str(), 1);
    setenv("MCVPATH", host_dir.c_str(), 1);
    const std::string program = std::string(QS_BIN_DIR) + "/wghost";
    execl(program.c_str(), program.c_str(), "QS_WWW", static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  // With the parent's write end still open, the reading loop below would never see end of file if
  // the host died early.
  close(output[1]);
  // The host names its address once it listens.
  std::FILE* lines = fdopen(output[0], "r");
  static const std::regex listening(R"(Listening on http://127\.0\.0\.1:(\d+)/)");
  char line[512];
  while (std::fgets(line, sizeof line, lines) != nullptr) {
    std::cmatch found;
    if (std::regex_search(line, found, listening)) {
      port = std::stoi(found[1]);
      break;
    }
  }
  // Keep draining the host's console so that it never blocks on a full pipe.
  if (fork() == 0) {
    while (std::fgets(line, sizeof line, lines) != nullptr) {
    }
    _exit(0);
  }
  std::fclose(lines);
  // The console ended without the address line. The pid stays set, so stop() still collects the
  // child.
  if (port == 0) return error = "the host did not start listening", false;
  return true;
}

void running_host::stop() {
  // kill with -1 would signal every process it may reach, hence the test and the reset below.
  // Waiting comes before the removal, so the host is gone when its files are deleted.
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
  if (!drive_c.empty()) std::filesystem::remove_all(drive_c);
}

std::string http_reply::header(const std::string& name) const {
  std::size_t at = 0;
  // Starting from the first line end skips the status line. The head keeps its final line end,
  // which gives the last header's value an end too.
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::size_t colon = head.find(':', at);
    if (colon == std::string::npos) break;
    if (same_text(head.substr(at, colon - at).c_str(), name.c_str())) {
      const std::size_t end = head.find("\r\n", colon);
      std::string value = head.substr(colon + 1, end - colon - 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return "";
}

http_reply http_get(int port, const std::string& target, bool http11) {
  http_reply reply;
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(connection);
    return reply;
  }
  // "Connection: close" asks the server to hang up after the reply; the loop below reads until
  // then.
  const std::string request = "GET " + target + (http11 ? " HTTP/1.1" : " HTTP/1.0") +
                              "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  (void)!write(connection, request.data(), request.size());
  std::string bytes;
  char block[16384];
  for (ssize_t got; (got = read(connection, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
  close(connection);
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  reply.head = bytes.substr(0, end + 2);
  reply.body = bytes.substr(end + 4);
  // The status starts at offset 9: "HTTP/1.0 200 OK" gives 200. It stays 0 when connecting failed
  // or no blank line ended the head.
  if (reply.head.rfind("HTTP/1.", 0) == 0) reply.status = std::atoi(reply.head.c_str() + 9);
  return reply;
}

std::vector<std::string> hit_links(const std::string& body) {
  // The raw string needs its "re" delimiter because the pattern itself holds a parenthesis
  // followed by a quote.
  static const std::regex line(R"re(<LI><A HREF="([^"]+)")re");
  std::vector<std::string> links;
  for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it) links.push_back((*it)[1]);
  return links;
}

std::string next_link(const std::string& body) {
  // The address must end in index= and digits, directly before the MORE LINKS text. It is returned
  // as the page spells it, with no entities decoded.
  static const std::regex more(R"re(<A HREF="([^"]*index=\d+)">\s*<B> MORE LINKS)re");
  std::smatch found;
  return std::regex_search(body, found, more) ? std::string(found[1]) : "";
}
