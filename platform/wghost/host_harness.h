// The host without its sockets: the calls wghost itself is made of, for
// in-process tests of modules against the real host services.
//
// A test makes a fresh host directory current (chdir), puts GALWEBD.MSG
// (dist/GALWEBD.MSG) and the module's files there, then calls
// host_services_start, starts its module (host_load_module, or the module's
// _INIT__<NAME> called directly when the test links the module in), and
// sends requests with host_handle_request. host_shutdown ends it.
//
// Everything runs on the caller's thread, as in wghost.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// In the current directory: compiles each NAME.MSG newer than its NAME.MCV,
// reads the web server's settings from GALWEBD.MCV (fatal when it cannot
// be found, as every option file), opens the generic database (creating it
// when missing) and sets up the channels. REQUIRES: not started yet, or
// host_shutdown called since.
void host_services_start();

// dlopen()s the shared library at path and calls its entry _INIT__<name>.
// Returns false, with the reason on the host console, when the library or
// its entry cannot be found.
bool host_load_module(const char* path, const char* name);

// One request through the whole per-request routine, on channel channel:
// fills the channel records (protocol word: protocol_http10 or
// protocol_http11; client address), calls web_request_hook with url
// (path and query as received), and returns what a client would receive:
// the complete reply, head and body (the module's stream read to its end
// and closed). handled says whether the hook handled it; otherwise the
// reply is the document directory's file or a 404. label is what the module
// gave channel_label during the request.
// REQUIRES: channel < the configured number of channels (GALWEBD option 4).
struct host_reply {
  bool handled = false;
  std::string bytes;
  std::string label;
};
host_reply host_handle_request(const char* url, std::uint16_t protocol,
                               std::array<std::uint8_t, 4> client_address = {127, 0, 0, 1}, std::uint16_t channel = 0);

// Calls slot 7 (daily cleanup) of every enrolled module, in enrolment order.
void host_daily_cleanup();

// Calls slot 9 (shutdown) of every enrolled module, in enrolment order,
// then closes the generic database and forgets the modules. Libraries
// loaded with host_load_module stay loaded.
void host_shutdown();
