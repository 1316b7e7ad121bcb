// Start and end of the host services, in the order wghost and the test
// harness share: messages compiled, web settings read, generic database
// opened, channels made; at the end, modules told and files closed.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/number_text.h"
#include "host/dos_path.h"
#include "host/message_file.h"
#include "host/module.h"
#include "host/options.h"
#include "host/text.h"
#include "host/web.h"
#include "platform/wghost/channels.h"
#include "platform/wghost/host_harness.h"
#include "platform/wghost/module_call.h"
#include "platform/wghost/modules.h"
#include "platform/wghost/services.h"
#include "platform/wghost/text_variables.h"

namespace fs = std::filesystem;

namespace {

// Holds the built-in defaults until host_services_start assigns what it read. host_settings hands
// out a reference to this one object, so a later start changes what its holders see.
web_settings settings;

// A settings text, owned here: option_text's buffer is reused.
std::string option_value(int n) {
  // The text option_string returns is freed here once copied; a null one becomes an empty string.
  char* text = option_string(n);
  std::string value = text != nullptr ? text : "";
  std::free(text);
  return value;
}

// Blank-separated dotted IPv4 addresses; what is not one is left out.
std::vector<std::uint32_t> ipv4_addresses(const std::string& text) {
  std::vector<std::uint32_t> addresses;
  std::size_t at = 0;
  while (at < text.size()) {
    // A comma separates as well as a blank. The min turns "not found" into the text's end, and two
    // separators in a row give an empty piece, which parse_ipv4 refuses.
    const std::size_t end = std::min(text.find_first_of(" \t,", at), text.size());
    if (const auto address = parse_ipv4(std::string_view(text).substr(at, end - at))) addresses.push_back(*address);
    at = end + 1;
  }
  return addresses;
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t at = 0;
  while (parts < 4) {
    std::size_t digits = 0;
    unsigned value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    address = address << 8 | value;
    if (++parts < 4) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
  }
  // Anything after the fourth part, even a blank or another dot, refuses the whole text.
  if (at != text.size()) return std::nullopt;
  return address;
}

web_settings read_web_settings() {
  web_settings read;
  option_file* file = open_option_file("GALWEBD.MCV");
  read.listen_address = option_value(1);
  read.port = option_number(2, 0, 65535);
  read.home_path = option_value(3);
  read.channels = option_number(4, 1, 1000);
  read.max_connections = option_number(5, 1, 100000);
  read.header_timeout = option_number(6, 1, 3600);
  read.idle_timeout = option_number(7, 1, 3600);
  read.send_timeout = option_number(8, 1, 3600);
  read.max_url = option_number(9, 64, 65536);
  read.max_header = option_number(10, 1024, 1048576);
  read.document_directory = option_value(11);
  read.max_body = option_number(12, 0, 16777216);
  // Settings added later: a file made before them keeps the defaults.
  if (option_count() >= 17) {
    // The five are taken together: a file with 13 to 16 options keeps the defaults for all of
    // them.
    read.first_byte_timeout = option_number(13, 1, 3600);
    read.head_timeout = option_number(14, 1, 3600);
    read.max_per_address = option_number(15, 0, 100000);
    read.html_charset = option_value(16);
    // An empty option replaces the default loopback entry with an empty list.
    read.trusted_proxies = ipv4_addresses(option_value(17));
  }
  close_option_file(file);
  // Read after the file so that it wins. Only a whole number from 0 to 65535 counts; "80x" leaves
  // the file's port in place.
  if (const char* port = std::getenv("QS_PORT")) {
    const leading_number value = read_leading_number(port, c_library_blanks);
    if (value.has_digits && value.rest.empty() && value.value >= 0 && value.value <= 65535)
      read.port = static_cast<int>(value.value);
  }
  return read;
}

const web_settings& host_settings() { return settings; }

void compile_changed_messages() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    // Five characters are the least that leave a name before the extension, and the test also
    // keeps size() - 4 from wrapping below zero.
    if (name.size() < 5 || !same_text(name.c_str() + name.size() - 4, ".MSG") || !entry.is_regular_file(error)) {
      continue;
    }
    const std::string mcv = name.substr(0, name.size() - 4) + ".MCV";
    const std::optional<std::string> mcv_host = host_path(mcv);
    std::error_code missing;
    const auto compiled = mcv_host ? fs::last_write_time(*mcv_host, missing) : fs::file_time_type::min();
    // Equal times count as up to date; only a strictly newer source is compiled again.
    if (!mcv_host || missing || fs::last_write_time(entry.path(), error) > compiled) {
      compile_message_file(name.c_str(), mcv.c_str());
    }
  }
}

// Messages come first because the settings are read from a compiled file that may itself be out of
// date. The settings must be in place before the home path and the channel count are taken from
// them.
void host_services_start() {
  compile_changed_messages();
  settings = read_web_settings();
  forget_document_root();
  // web_home_path points into this string, so it has to outlive the call, and the pointer is taken
  // again after each assignment because the buffer may move.
  static std::string home_path;
  home_path = settings.home_path;
  web_home_path = home_path.c_str();
  open_generic_database();
  setup_channels(settings.channels);
}

bool host_load_module(const char* path, const char* name) {
  // RTLD_NOW makes an unresolved function fail here with a message instead of at its first call
  // during a request. RTLD_LOCAL keeps one module's symbols from resolving those of libraries
  // loaded later.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("Cannot load module %s: %s\n", name, dlerror());
    std::fflush(stdout);
    return false;
  }
  const std::string entry_name = std::string("_INIT__") + name;
  auto entry = reinterpret_cast<void (*)()>(dlsym(library, entry_name.c_str()));
  if (entry == nullptr) {
    std::printf("Module %s has no entry %s\n", path, entry_name.c_str());
    std::fflush(stdout);
    dlclose(library);
    return false;
  }
  {
    // The guard covers just the module's own code, as it does around the hook in answer_request.
    const module_call call;
    entry();
  }
  return true;
}

host_reply host_handle_request(const char* url, std::uint16_t protocol, std::array<std::uint8_t, 4> client_address,
                               std::uint16_t channel) {
  // head_only and client_keep_alive keep their false defaults, so a head made by the host says
  // "Connection: close".
  host_request request;
  request.target = url != nullptr ? url : "";
  request.protocol = protocol;
  request.client_address = client_address;
  request.channel = channel;
  host_response response = answer_request(request);
  host_reply reply;
  reply.handled = response.handled;
  reply.label = current_channel_label();
  reply.bytes = std::move(response.head);
  if (response.body != nullptr) {
    // A stream is left for document directory files and for module bodies too large or of unknown
    // length; it is drained here because the reply carries all its bytes in one string.
    char block[16384];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, response.body.get())) > 0) reply.bytes.append(block, got);
  }
  return reply;
}

void host_daily_cleanup() { call_module_slots(module_slot_daily_cleanup); }

// Modules are told first, while their registrations, the text variables and the database still
// exist for their shutdown routines to use.
void host_shutdown() {
  call_module_slots(module_slot_shutdown);
  forget_modules();
  clear_text_variables();
  close_generic_database();
  setup_channels(1);
}
