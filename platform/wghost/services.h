// The host's inner calls shared by wghost's web server and the test
// harness (host_harness.h): its settings, the generic database, and the
// answer to one request.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wghost/owned_stream.h"

// The web server's settings, from GALWEBD.MCV (dist/GALWEBD.MSG says what
// each option is). QS_PORT in the environment overrides the port; port 0
// asks the system for a free one.
struct web_settings {
  std::string listen_address = "127.0.0.1";
  int port = 8080;
  std::string home_path = "/index.htm";
  int channels = 32;
  int max_connections = 4096;
  int header_timeout = 10;             // seconds to receive a whole request
  int first_byte_timeout = 10;         // seconds from a new connection to its first byte
  int head_timeout = 10;               // seconds from a request's first byte to the end of its head
  int max_per_address = 64;            // connections of one client address (0: any number)
  std::string html_charset = "utf-8";  // sent with static HTML pages; empty: none
  // Reverse proxies whose X-Forwarded-For names the client, and whose own
  // address is not capped (IPv4, first octet in the high byte).
  std::vector<std::uint32_t> trusted_proxies = {0x7F000001};
  int idle_timeout = 15;  // seconds a kept-alive connection may wait
  int send_timeout = 60;  // seconds a client may take to accept each block
  int max_url = 2048;
  int max_header = 8192;
  int max_body = 65536;
  std::string document_directory = "WWW";  // DOS path
};
web_settings read_web_settings();
// A dotted IPv4 address ("192.168.1.20") as a number, first octet in the
// high byte; none for anything else.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
const web_settings& host_settings();

void open_generic_database();
void close_generic_database();
// A commit point for the generic database, made every host_commit_tick: what
// modules wrote reaches the file within a tick, not only at close,
// so a crash or a fatal error cannot take a whole run's records with it.
void commit_generic_database();

// Compiles each NAME.MSG of the current directory that is newer than its
// NAME.MCV (or has none).
void compile_changed_messages();

// A reply ready to send: head (and any body text the module appended; a
// module's body stream is read into it, so that the reply no longer needs
// its channel), then the body stream of a file served from the document
// directory.
struct host_response {
  bool handled = false;
  std::string head;
  owned_stream body;
  bool keep_alive = false;
};

struct host_request {
  std::string target;  // as received
  std::uint16_t protocol = 101;
  std::array<std::uint8_t, 4> client_address{};
  std::uint16_t channel = 0;
  bool head_only = false;          // HEAD: no body goes out
  bool client_keep_alive = false;  // the client asked to keep the connection
};

// The per-request routine: channel records, the hook, then the document
// directory or 404.
host_response answer_request(const host_request& request);

// A complete reply the host makes itself (errors, 404): status line,
// a short HTML body, and the usual head fields.
host_response error_response(int status, const host_request& request);

// The document directory's answer for a target; 403 when the target
// tries to leave the directory, 404 when there is nothing to serve.
host_response static_response(const host_request& request);
// Drops the document directory's path worked out by static_response (at a
// start of the host services, whose directory may be another).
void forget_document_root();

// HTTP forms shared by the host-made heads.
const char* status_reason(int status);
std::string host_head(int status, const char* content_type, std::uint64_t length, const host_request& request,
                      bool keep_alive);
