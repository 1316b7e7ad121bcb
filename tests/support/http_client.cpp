/*
 * A small blocking HTTP client over loopback sockets. http_get does a whole exchange: round_trip
 * connects, sends, receives and closes, and parse_reply splits the bytes into head and body. The
 * lower-level calls can also be used singly on a connection the caller holds and must close.
 * Network failures show up as -1, or as short or empty text, never as exceptions.
 */
#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>

#include "host/text.h"

std::string http_reply::header(const std::string& name) const {
  std::size_t at = 0;
  // Searching for a line end first skips the status line. parse_reply keeps the last header's CRLF
  // in the head, so that header ends like the others.
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::size_t colon = head.find(':', at);
    if (colon == std::string::npos) break;
    if (same_text(std::string_view(head).substr(at, colon - at), name)) {
      const std::size_t end = head.find("\r\n", colon);
      std::string value = head.substr(colon + 1, end - colon - 1);
      // A value of spaces alone becomes empty, the same result as for a missing header.
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return "";
}

http_reply parse_reply(const std::string& bytes) {
  http_reply reply;
  const std::size_t end = bytes.find("\r\n\r\n");
  // Without a blank line the reply is incomplete: all of it is kept as head and the status is left
  // unset.
  if (end == std::string::npos) {
    reply.head = bytes;
    return reply;
  }
  reply.head = bytes.substr(0, end + 2);
  reply.body = bytes.substr(end + 4);
  // The status code follows the nine characters of "HTTP/1.0 ", so "HTTP/1.0 200 OK" gives 200.
  if (reply.head.rfind("HTTP/1.", 0) == 0) reply.status = std::atoi(reply.head.c_str() + 9);
  return reply;
}

std::string reply_body(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

int connect_to(int port, int receive_buffer, const char* source) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Set before connecting, because the window scale TCP can use is agreed during the handshake.
  if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The source address is bound before connecting, with port 0 so that the system picks one.
  if ((source != nullptr && (inet_pton(AF_INET, source, &local.sin_addr) != 1 ||
                             bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) ||
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void send_all(int connection, const std::string& bytes) {
  // A server may close early on junk; that is an answer, not a failure here.
  for (std::size_t sent = 0; sent < bytes.size();) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end
    // the test process.
    const ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

// Reads until want bytes have arrived, the peer closes, or nothing comes for idle_ms; a want of 0
// sets no size limit. The timeout applies to each wait, not to the whole call, and whatever
// arrived before the end is returned.
std::string receive(int connection, std::size_t want, int idle_ms) {
  std::string got;
  char block[65536];
  while (want == 0 || got.size() < want) {
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, idle_ms) <= 0) break;
    // Capped at what is still wanted, so later bytes stay in the socket for the next call.
    const std::size_t room = want == 0 ? sizeof block : std::min(sizeof block, want - got.size());
    const ssize_t n = recv(connection, block, room, 0);
    if (n <= 0) break;
    got.append(block, static_cast<std::size_t>(n));
  }
  return got;
}

std::string receive_reply(int connection) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    // One byte at a time, so that the head is read without taking any of the body.
    const std::string byte = receive(connection, 1);
    if (byte.empty()) return head;
    head += byte;
  }
  static const std::regex content_length("Content-Length: ([0-9]+)\r\n");
  std::smatch length;
  if (!std::regex_search(head, length, content_length)) return head;
  return head + receive(connection, std::stoul(length[1]));
}

std::string round_trip(int port, const std::string& request) {
  // A failed connection returns an empty string, which parse_reply turns into a reply with empty
  // head and body.
  const int connection = connect_to(port);
  if (connection < 0) return "";
  send_all(connection, request);
  std::string reply = receive(connection);
  close(connection);
  return reply;
}

http_reply http_get(int port, const std::string& target, bool http11) {
  // Asks the server to close afterwards, since round_trip gives receive no length to stop at.
  const std::string request =
      "GET " + target + (http11 ? " HTTP/1.1" : " HTTP/1.0") + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  return parse_reply(round_trip(port, request));
}
