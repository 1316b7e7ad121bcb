// One request from the host's side: make the channel current, let the hook
// answer, and frame whatever it produced as a valid HTTP reply.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/dos_clock.h"
#include "host/text.h"
#include "host/web.h"
#include "platform/wghost/channels.h"
#include "platform/wghost/module_call.h"
#include "platform/wghost/services.h"

namespace {

// Bytes from the stream's position to its end; none (-1) when unknown.
long long remaining_bytes(std::FILE* stream) {
  if (stream == nullptr) return 0;
  struct stat info {};
  const long at = std::ftell(stream);
  if (at < 0 || fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size > at ? info.st_size - at : 0;
}

// A head field's name or value without the blanks around it (and a line's
// carriage return at its end).
std::string_view field_part(std::string_view text) { return trimmed_end(trimmed(text, " \t"), " \t\r"); }

bool has_word(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (same_text(text.substr(at, word.size()), word)) return true;
  }
  return false;
}

// What a module's own head says about keeping the connection.
struct head_framing {
  bool http11 = false;
  long long stated_length = -1;  // -1: none, or not a plain number
  bool connection_field = false;
  bool says_close = false;
  bool says_keep_alive = false;
};

head_framing framing_of(std::string_view head) {
  head_framing framing;
  framing.http11 = head.substr(0, 9) == "HTTP/1.1 ";
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos) {
    const std::size_t start = at + 2;
    at = head.find("\r\n", start);
    const std::string_view line =
        head.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = field_part(line.substr(0, colon));
    const std::string_view value = field_part(line.substr(colon + 1));
    if (same_text(name, "Content-Length")) {
      long long stated = value.empty() ? -1 : 0;
      for (char c : value) {
        if (c < '0' || c > '9' || stated > (1LL << 40)) {
          stated = -1;
          break;
        }
        stated = stated * 10 + (c - '0');
      }
      framing.stated_length = stated;
    } else if (same_text(name, "Connection")) {
      framing.connection_field = true;
      framing.says_close = framing.says_close || has_word(value, "close");
      framing.says_keep_alive = framing.says_keep_alive || has_word(value, "keep-alive");
    }
  }
  return framing;
}

// Whether a module's own head lets the connection stay open: it must state
// a length that the bytes really have, and must not ask to close. An
// HTTP/1.0 head that says nothing about the connection is kept open for a
// client that asked for it, the host adding the field that tells the client
// so (without it an HTTP/1.0 reply ends its connection, and every reply
// would cost a new one).
bool keep_module_head_alive(std::string& reply, long long body_bytes) {
  const auto head_end = reply.find("\r\n\r\n");
  if (head_end == std::string::npos || body_bytes < 0) return false;
  const head_framing framing = framing_of(std::string_view(reply.data(), head_end));
  const long long actual = static_cast<long long>(reply.size() - head_end - 4) + body_bytes;
  if (framing.stated_length != actual || framing.says_close) return false;
  if (framing.http11 || framing.says_keep_alive) return true;
  if (framing.connection_field) return false;
  reply.insert(head_end + 2, "Connection: keep-alive\r\n");
  return true;
}

// Larger module bodies (a big graphic, never a page the module writes) are
// sent from their file.
constexpr long long largest_read_body = 16 << 20;

// Appends what is left of a module's body file to text: the module writes
// its next reply for the channel into the same file, so the bytes must be
// taken before the channel is free again.
bool read_rest(std::FILE* stream, long long bytes, std::string& text) {
  const std::size_t at = text.size();
  text.resize(at + static_cast<std::size_t>(bytes));
  const std::size_t got = std::fread(text.data() + at, 1, static_cast<std::size_t>(bytes), stream);
  text.resize(at + got);
  return got == static_cast<std::size_t>(bytes);
}

host_response module_response(const host_request& request) {
  host_response response;
  response.handled = true;
  std::string reply = take_channel_reply();
  std::string body_text = take_channel_body_bytes();
  response.body = take_channel_body();
  const long long stream_bytes = remaining_bytes(response.body.get());
  long long body_bytes = stream_bytes < 0 ? -1 : static_cast<long long>(body_text.size()) + stream_bytes;
  if (stream_bytes >= 0 && stream_bytes <= largest_read_body && response.body != nullptr) {
    // A file that comes back short is sent as far as it could be read and
    // its reply gets no keep-alive (the stated length no longer holds).
    if (!read_rest(response.body.get(), stream_bytes, body_text)) body_bytes = -1;
    response.body.reset();
  }
  if (reply.compare(0, 5, "HTTP/") == 0) {
    response.keep_alive = request.client_keep_alive && keep_module_head_alive(reply, body_bytes);
    response.head = std::move(reply);
  } else {
    // A reply without a status line of its own: the module's text is body.
    response.keep_alive = request.client_keep_alive && body_bytes >= 0;
    const std::uint64_t length = reply.size() + static_cast<std::uint64_t>(body_bytes < 0 ? 0 : body_bytes);
    host_request as_old = request;
    as_old.protocol = protocol_http10;
    std::string head = host_head(200, "text/html", length, as_old, response.keep_alive);
    if (body_bytes < 0) head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
    response.head = head + reply;
  }
  response.head += body_text;
  if (request.head_only) {
    const auto head_end = response.head.find("\r\n\r\n");
    if (head_end != std::string::npos) response.head.resize(head_end + 4);
    response.body.reset();
  }
  return response;
}

}  // namespace

const char* status_reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

std::string host_head(int status, const char* content_type, std::uint64_t length, const host_request& request,
                      bool keep_alive) {
  std::string head = request.protocol == protocol_http11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  head += std::to_string(status) + " " + status_reason(status) + "\r\n";
  head += "Date: " + web_date_text(clock_date(), clock_time()) + "\r\n";
  head += std::string("Content-Type: ") + content_type + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  head += "\r\n";
  return head;
}

host_response error_response(int status, const host_request& request) {
  const std::string body = "<html><head><title>" + std::to_string(status) + " " + status_reason(status) +
                           "</title></head><body><h1>" + status_reason(status) + "</h1></body></html>\n";
  host_response response;
  response.keep_alive = request.client_keep_alive && status < 500 && status != 400 && status != 408 && status != 413 &&
                        status != 414 && status != 431;
  response.head = host_head(status, "text/html", body.size(), request, response.keep_alive);
  if (!request.head_only) response.head += body;
  return response;
}

host_response answer_request(const host_request& request) {
  begin_channel_request(request.channel, request.protocol, request.client_address);
  bool handled = false;
  {
    const module_call call;
    handled = web_request_hook(request.target.c_str()) != 0;
  }
  if (handled) return module_response(request);
  // Not handled: whatever the routines left on the channel is not sent.
  take_channel_reply();
  take_channel_body_bytes();
  take_channel_body().reset();
  return static_response(request);
}
