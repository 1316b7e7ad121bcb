// Channel records live in flat byte arrays, one record per channel, so that
// a module can address them exactly as the layouts in host/web.h say.
#include "platform/wghost/channels.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/web.h"
#include "platform/wghost/text_format.h"

// begin_channel_request moves the first three to the current channel's records. tcpip_channels
// stays at the start of the whole array, so its users index it by channel. setup_channels
// reallocates the arrays, so pointers kept from before it are stale.
std::uint16_t current_channel = 0;
std::uint8_t* current_user = nullptr;
std::uint8_t* channel_scratch = nullptr;
std::uint8_t* tcpip_channels = nullptr;

namespace {

// Text goes from pending to reply when sent: append "A", send, append "B" leaves reply "A" and
// pending "B", and take_channel_reply returns "AB".
struct channel_output {
  std::string pending;  // appended, not yet sent
  std::string reply;    // sent
  std::string body;     // handed over as bytes, before any body stream
  int status = 0;
  std::string label;
  bool busy = false;
};

// All four are sized together by setup_channels. Channel n's record starts at n times the record
// size, and outputs.size() serves as the channel count.
std::vector<std::uint8_t> user_records;
std::vector<std::uint8_t> scratch_records;
std::vector<std::uint8_t> tcpip_records;
std::vector<channel_output> outputs;

// Throws std::out_of_range before the first setup_channels, while outputs is still empty.
channel_output& current_output() { return outputs.at(current_channel); }

// The local owner closes the stream on return; the record's pointer is nulled so that no later
// call closes it again.
void close_body(std::uint16_t channel) {
  std::uint8_t* scratch = scratch_records.data() + channel * scratch_record_size;
  const owned_stream left(scratch_body_stream(scratch));
  set_scratch_body_stream(scratch, nullptr);
}

}  // namespace

void setup_channels(int count) {
  // Has to precede the assigns below, which zero the scratch records and with them the only
  // pointers to streams still open.
  for (std::size_t channel = 0; channel < outputs.size(); ++channel) close_body(static_cast<std::uint16_t>(channel));
  const auto channels = static_cast<std::size_t>(std::max(count, 1));
  user_records.assign(channels * user_record_size, 0);
  scratch_records.assign(channels * scratch_record_size, 0);
  tcpip_records.assign(channels * tcpip_record_size, 0);
  outputs.assign(channels, channel_output{});
  tcpip_channels = tcpip_records.data();
  current_channel = 0;
  current_user = user_records.data();
  channel_scratch = scratch_records.data();
}

int take_free_channel() {
  for (std::size_t channel = 0; channel < outputs.size(); ++channel) {
    if (!outputs[channel].busy) {
      outputs[channel].busy = true;
      return static_cast<int>(channel);
    }
  }
  return -1;
}

void release_channel(int channel) {
  // Out-of-range numbers are ignored, including the -1 that take_free_channel returns when all are
  // busy.
  if (channel >= 0 && static_cast<std::size_t>(channel) < outputs.size()) outputs[channel].busy = false;
}

void begin_channel_request(std::uint16_t channel, std::uint16_t protocol, std::array<std::uint8_t, 4> client_address) {
  // Must run before the scratch record is zeroed, or a stream left by the previous request would
  // never be closed.
  close_body(channel);
  current_channel = channel;
  current_user = user_records.data() + channel * user_record_size;
  channel_scratch = scratch_records.data() + channel * scratch_record_size;
  std::fill_n(current_user, user_record_size, 0);
  std::fill_n(channel_scratch, scratch_record_size, 0);
  set_record_word(channel_scratch, scratch_protocol_offset, protocol);
  std::uint8_t* tcpip = tcpip_records.data() + channel * tcpip_record_size;
  std::fill_n(tcpip, tcpip_record_size, 0);
  std::copy(client_address.begin(), client_address.end(), tcpip + tcpip_address_offset);
  // Fields are reset one by one because busy must survive: the channel stays taken during its
  // request.
  channel_output& output = outputs.at(channel);
  output.pending.clear();
  output.reply.clear();
  output.body.clear();
  output.status = 0;
  output.label.clear();
}

std::string take_channel_reply() {
  channel_output& output = current_output();
  std::string reply = std::move(output.reply);
  reply += output.pending;
  // A moved-from string has unspecified contents, so it is cleared explicitly.
  output.reply.clear();
  output.pending.clear();
  return reply;
}

std::string take_channel_body_bytes() {
  std::string body = std::move(current_output().body);
  current_output().body.clear();
  return body;
}

// Replaces earlier bytes; the explicit size lets the body contain zero bytes.
void set_reply_body_bytes(const char* bytes, std::size_t size) { current_output().body.assign(bytes, size); }

owned_stream take_channel_body() {
  owned_stream stream(scratch_body_stream(channel_scratch));
  // Ownership passes to the caller, so close_body must no longer find the pointer.
  set_scratch_body_stream(channel_scratch, nullptr);
  return stream;
}

void post_channel_status(int channel, int status) {
  if (channel >= 0 && static_cast<std::size_t>(channel) < outputs.size()) outputs[channel].status = status;
}

void append_output(const char* format, output_args args) {
  current_output().pending += format_texts(format, args, false);
}

void send_output() {
  channel_output& output = current_output();
  output.reply += output.pending;
  output.pending.clear();
}

void reply_option_text(int n, output_args args) {
  channel_output& output = current_output();
  output.pending += format_texts(option_text(n), args, true);
  // Sends everything pending, including text appended before this option, in the order it was
  // added.
  send_output();
}

// Kept for the host's channel display rather than printed: a line per reply
// would cost the console more than the request.
void channel_label(const char* text, char letter, int attribute) {
  channel_output& output = current_output();
  output.label = text != nullptr ? text : "";
  (void)letter;
  (void)attribute;
}

std::string current_channel_label() { return current_output().label; }
