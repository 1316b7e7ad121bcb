// The web server and its channels, as a module sees them.
//
// Each web request the host's web server receives is given a free channel
// (a number 0 .. channel count - 1) for as long as its reply is being sent.
// Before it calls web_request_hook the host makes that channel current: it
// sets current_channel and points current_user and channel_scratch at the
// channel's records, and fills the channel's record in tcpip_channels. A
// module reads and writes those records during the call only.
//
// The reply of a handled request is what the module produced during the
// call: the text it appended (append_output, reply_option_text), then the
// body bytes it handed over (set_reply_body_bytes), then the stream it left
// at offset 56 of channel_scratch, which the host sends to its end and
// closes. When the appended text does not begin with a status line
// ("HTTP/"), the host puts a minimal "HTTP/1.0 200 OK" head of its own in
// front, and the appended text counts as body. A request no hook handles is
// served from the web server's document directory, or answered 404.
//
// Formatting (append_output, reply_option_text): the format comes from the
// host's or the module's option texts and is never handed to printf. "%s",
// with optional flags '-', width and precision ("%-10s", "%.9s", "%*s" is
// not supported), takes the next argument text; "%%" is one '%'; any other
// conversion letter (d, u, x, ...) also takes the next argument as text;
// widths above 4096 count as 4096. A format with more conversions than
// arguments gets "" for the rest; a '%' that starts no conversion is
// written as it stands.
//
// Concurrency: host thread only; a module runs inside the hook call and
// never concurrently with another request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

// ---- The request hook --------------------------------------------------

// Called with the request target as received (path and query, e.g.
// "/search?KeyWord=abc"); returns nonzero when it handled the request.
using web_request_routine = int (*)(const char* url);

// The routine the web server calls for every request. A module that takes
// it over keeps the previous value, calls it for requests it does not
// handle, and puts it back at shutdown. Never nullptr: the host's own
// routine handles nothing (returns 0).
extern web_request_routine web_request_hook;

// The web server's home page path as configured, e.g. "/index.htm".
extern const char* web_home_path;

// Declare that the module uses the web server / the TCP/IP layer. Call
// during the module's entry; the server starts serving after every entry.
void web_start_call();
void tcpip_start_call();

// A packed DOS date and time (local clock time) as an HTTP date,
// "Tue, 22 Dec 2026 12:45:02 GMT".
std::string web_date_text(std::uint16_t date, std::uint16_t time);

// Nonzero when url names page: the URL's path, before any "?", equals page
// ignoring letter case and one leading "/" on either side. So a search URL
// (the search path and a query) never names the start page, and
// "/INDEX.HTM?x" names "index.htm". Empty paths name nothing; nullptr: 0.
int url_matches(const char* url, const char* page);

// The file name part of a path: what follows the last '\', '/' or ':'.
// Points into path.
const char* file_part(const char* path);

// ---- Channel records ---------------------------------------------------

// Little-endian fields of the records below.
inline std::uint16_t record_word(const std::uint8_t* record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}
inline void set_record_word(std::uint8_t* record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The current channel's number.
extern std::uint16_t current_channel;

// The current channel's user record. The state word at offset 8 is set to
// user_state_sending by a module that leaves a stream to send.
constexpr std::size_t user_record_size = 64;
constexpr std::size_t user_state_offset = 8;
constexpr std::uint16_t user_state_sending = 3;
extern std::uint8_t* current_user;
static_assert(user_state_offset + 2 <= user_record_size);

// The current channel's web request record: the protocol word of the
// request (100 HTTP/1.0, 101 HTTP/1.1) and the reply body stream.
constexpr std::size_t scratch_record_size = 64;
constexpr std::size_t scratch_protocol_offset = 8;
constexpr std::uint16_t protocol_http10 = 100;
constexpr std::uint16_t protocol_http11 = 101;
constexpr std::size_t scratch_body_offset = 56;  // holds a std::FILE*
extern std::uint8_t* channel_scratch;

inline std::FILE* scratch_body_stream(const std::uint8_t* scratch) {
  std::FILE* stream = nullptr;
  std::memcpy(&stream, scratch + scratch_body_offset, sizeof stream);
  return stream;
}
// Hands a stream to the host as the reply body; the host sends it from its
// current position to its end and closes it. A module never closes it.
inline void set_scratch_body_stream(std::uint8_t* scratch, std::FILE* stream) {
  std::memcpy(scratch + scratch_body_offset, &stream, sizeof stream);
}
static_assert(scratch_protocol_offset + 2 <= scratch_body_offset);
static_assert(scratch_body_offset + sizeof(std::FILE*) <= scratch_record_size);

// Hands size bytes (any bytes, zeros included) to the host as the reply
// body, copied during the call; they are framed and sent exactly as a body
// stream holding them would be. For a page the module holds in memory
// anyway: the host need not read it back from the file it was written to.
// A later call replaces the bytes of an earlier one.
void set_reply_body_bytes(const char* bytes, std::size_t size);

// One record per channel (channel n at tcpip_channels + n *
// tcpip_record_size). The client's IPv4 address stands at offset 168,
// first octet first; an IPv6 client shows its mapped IPv4 address, or
// 0.0.0.0 when it has none.
constexpr std::size_t tcpip_record_size = 200;
constexpr std::size_t tcpip_address_offset = 168;
extern std::uint8_t* tcpip_channels;
static_assert(tcpip_address_offset + 4 <= tcpip_record_size);

inline const std::uint8_t* tcpip_client_address(std::uint16_t channel) {
  return tcpip_channels + channel * tcpip_record_size + tcpip_address_offset;
}

// Records a status for a channel; status_send_body (240) says the module
// has set up its reply and the body stream is to be sent.
constexpr int status_send_body = 240;
void post_channel_status(int channel, int status);

// ---- Output of the current channel -------------------------------------

using output_args = std::initializer_list<const char*>;

// Formats format with args (see above) and appends the result to the
// current channel's pending output. nullptr format or argument: "".
void append_output(const char* format, output_args args = {});

// Moves the pending output into the channel's reply. Output still pending
// when the hook returns is sent as well; nothing appended is lost.
void send_output();

// Formats option n of the current option file (host/options.h) with args
// into the channel's reply: text variable references in the option text
// are expanded (host/textvars.h), conversions take args. Values put in,
// whether a variable's or an argument's, are never scanned again, so an
// argument holding '%' or 0x01 comes out as it is. Option reader errors are
// fatal as in host/options.h.
void reply_option_text(int n, output_args args = {});

// Labels the current use of channel on the host console's channel display:
// text, a one-letter kind ('R' a web reply) and a display attribute.
void channel_label(const char* text, char letter, int attribute);
