#include "tests/robustness/running_site.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

fs::path site_directory(const running_host& host) { return host.drive_c / "WGSERV" / "WWW"; }

void clear_site(const running_host& host) {
  for (const fs::directory_entry& entry : fs::directory_iterator(site_directory(host)))
    if (entry.path().filename() != "Scoutex.htm" && entry.path().filename() != "QS_WWW") fs::remove_all(entry.path());
}

void write_page(const running_host& host, const std::string& relative, const std::string& bytes) {
  const fs::path path = site_directory(host) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

pid_t start_indexer(const running_host& host) {
  const std::string host_dir = (host.drive_c / "WGSERV").string();
  const std::string drives = "C=" + host.drive_c.string();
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

fs::path file_of_link(const running_host& host, const std::string& link) {
  static const std::string front = "http://www.example.com/";
  if (link.rfind(front, 0) != 0) return {};
  return site_directory(host) / link.substr(front.size());
}

bool file_has_word_beginning(const fs::path& file, const std::string& keyword) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto blind = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && !std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
    if (at - start >= keyword.size() && std::equal(keyword.begin(), keyword.end(), text.begin() + start, blind))
      return true;
  }
  return false;
}

std::string search_url(const std::string& keyword) { return "/WGScoutex.htm?KeyWord=" + keyword; }

std::string result_page_fault(const http_reply& reply) {
  if (reply.status != 200) return "status " + std::to_string(reply.status) + ":\n" + reply.head;
  if (reply.header("Content-Length") != std::to_string(reply.body.size()))
    return "Content-Length " + reply.header("Content-Length") + " for " + std::to_string(reply.body.size()) +
           " bytes";
  static const std::string credit = "written by the QS_WWW developers -- >\n";
  if (reply.body.size() < credit.size() || reply.body.compare(reply.body.size() - credit.size(), credit.size(), credit) != 0)
    return "the page does not end with its credit comment:\n" + reply.body;
  const bool nope = reply.body.find("There are no web pages at") != std::string::npos;
  const bool hits = !hit_links(reply.body).empty();
  if (nope == hits) return "neither a result page nor the no-hits page:\n" + reply.body;
  return "";
}

int connect_to(int port) {
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(connection);
    return -1;
  }
  return connection;
}

void send_all(int connection, const std::string& bytes) {
  // The server may close early on junk; that is an answer, not a test failure.
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

std::string read_until_quiet(int connection, int idle_ms) {
  std::string bytes;
  char block[16384];
  pollfd wait_for{connection, POLLIN, 0};
  while (poll(&wait_for, 1, idle_ms) > 0) {
    const ssize_t got = recv(connection, block, sizeof block, 0);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}
