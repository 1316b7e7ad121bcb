// The host's channels: the records host/web.h shows to modules, and each
// channel's reply as it is built during a request.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/wghost/owned_stream.h"

// Makes count channels (at least 1), all free, none current. Closes any
// stream a channel still held.
void setup_channels(int count);

// A free channel, marked busy; none (-1) when every channel is busy.
int take_free_channel();
// Frees a channel taken with take_free_channel.
void release_channel(int channel);

// Makes channel current for a new request: its records are cleared, then
// the protocol word and the client address are set; its reply is emptied.
void begin_channel_request(std::uint16_t channel, std::uint16_t protocol, std::array<std::uint8_t, 4> client_address);

// After the hook: the reply text (sent and pending output), the body bytes
// and the body stream the module left, all taken out of the channel (the
// caller owns the stream).
std::string take_channel_reply();
std::string take_channel_body_bytes();
owned_stream take_channel_body();

// The label the module last gave the current channel ("" when none since
// the request began).
std::string current_channel_label();
