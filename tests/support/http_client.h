// Test support: an HTTP client for a server on 127.0.0.1, from one whole
// GET to the raw pieces a test of bad clients needs (a connection, sending,
// reading with a time limit). Every read gives up after a quiet spell, so a
// server that stops answering fails a test instead of hanging it.
#pragma once

#include <cstddef>
#include <string>

// How long a read waits for the next byte unless told otherwise. It guards
// against a hang and is never a measure of speed.
inline constexpr int http_patience_ms = 15000;

struct http_reply {
  int status = 0;    // 0 when no whole head came
  std::string head;  // the status line and header lines, each ending in CR LF
  std::string body;  // everything after the blank line
  // The value of a header line (name case-blind, blanks before the value
  // dropped); "" when there is none.
  std::string header(const std::string& name) const;
};

// A reply's bytes taken apart; status 0 and everything in head when there is
// no blank line after the head.
http_reply parse_reply(const std::string& bytes);

// The body of a reply's bytes: what follows the blank line after its head.
std::string reply_body(const std::string& reply);

// A TCP connection to 127.0.0.1:port; -1 when it cannot be made.
// receive_buffer > 0: that small a receive buffer, so that a client that does
// not read soon holds up the server's sending. source: the client's own
// loopback address, when not 127.0.0.1.
int connect_to(int port, int receive_buffer = 0, const char* source = nullptr);

// Sends all bytes, or as many as the peer takes before it closes.
void send_all(int connection, const std::string& bytes);

// Reads until the peer closes, `want` bytes arrived (0: no limit) or
// `idle_ms` pass without a byte.
std::string receive(int connection, std::size_t want = 0, int idle_ms = http_patience_ms);

// One reply from a kept-alive connection: its head, then as many bytes as its
// Content-Length says (the head alone without one).
std::string receive_reply(int connection);

// Sends request over a connection of its own and returns all that came back
// until the server closed it; "" when no connection could be made.
std::string round_trip(int port, const std::string& request);

// One GET over its own connection, "Connection: close"; HTTP/1.0 unless
// http11.
http_reply http_get(int port, const std::string& target, bool http11 = false);
