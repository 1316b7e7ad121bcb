// A small module for the host's tests: it answers a few /hook/ URLs the way a
// real module does and leaves a trace of its lifecycle routines in files of
// the host directory.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos_files.h"
#include "host/generic_database.h"
#include "host/host_text.h"
#include "host/module.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"

namespace {

module_record record;
web_request_routine previous_hook = nullptr;
int cleanups = 0;

void write_trace(const char* name, const std::string& text) {
  if (std::FILE* file = open_stream(name, "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

int daily_cleanup() {
  write_trace("CLEANUP.TXT", std::to_string(++cleanups));
  return 0;
}

// Adds one to the counter of user in the generic database, inserting the
// record on its first use, as a module keeps its usage figures.
void count_for(const char* user) {
  constexpr int count_offset = static_cast<int>(generic_key_size);
  std::uint8_t record[generic_record_max] = {};
  put_text(record, 0, generic_user_id_size, user);
  put_text(record, generic_user_id_size, generic_module_name_size, "TESTMOD");
  select_keyed_file(generic_database);
  if (qeqbtv(record, 0) && read_at_position(record, record_position(), 0)) {
    put_u32(record, count_offset, get_u32(record, count_offset) + 1);
    update_sized_record(record, count_offset + 4);
  } else {
    put_u32(record, count_offset, 1);
    insert_sized_record(record, count_offset + 4);
  }
  reselect_keyed_file();
}

int shutdown_routine() {
  web_request_hook = previous_hook;
  count_for("Shutdown");
  audit_entry("TESTMOD: Shut down", "");
  write_trace("SHUTDOWN.TXT", "done");
  return 0;
}

// The body every stream reply sends: binary, with zero bytes and line ends
// that must arrive untouched.
std::string stream_body() {
  std::string body;
  for (int i = 0; i < 70000; ++i) body += static_cast<char>(i % 251);
  return body;
}

int serve_stream() {
  const std::string body = stream_body();
  write_trace("BODY.BIN", body);
  set_scratch_body_stream(channel_scratch, open_stream("BODY.BIN", "rb"));
  append_output("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %s\r\n\r\n",
                {long_text(static_cast<std::uint32_t>(body.size())).c_str()});
  send_output();
  set_record_word(current_user, user_state_offset, user_state_sending);
  post_channel_status(current_channel, status_send_body);
  return 1;
}

// The same body as bytes in hand, whole or as a first part before the rest
// in a stream, under a head that counts all of it.
int serve_bytes(std::size_t in_hand) {
  const std::string body = stream_body();
  append_output("HTTP/1.0 200 OK\r\nContent-Length: %s\r\n\r\n",
                {long_text(static_cast<std::uint32_t>(body.size())).c_str()});
  send_output();
  set_reply_body_bytes(body.data(), in_hand);
  if (in_hand < body.size()) {
    write_trace("REST.BIN", body.substr(in_hand));
    set_scratch_body_stream(channel_scratch, open_stream("REST.BIN", "rb"));
  }
  return 1;
}

int handle(const char* url) {
  if (std::strcmp(url, "/hook/stream") == 0) return serve_stream();
  if (std::strcmp(url, "/hook/bytes") == 0) return serve_bytes(stream_body().size());
  if (std::strcmp(url, "/hook/bytesandstream") == 0) return serve_bytes(1000);
  if (std::strcmp(url, "/hook/bytesdeclined") == 0) {
    set_reply_body_bytes("left over", 9);
    return previous_hook(url);
  }
  if (std::strcmp(url, "/hook/count") == 0) {
    count_for("Visitor");
    append_output("counted");
    return 1;
  }
  if (std::strcmp(url, "/hook/wronglength") == 0) {
    append_output("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world");
    return 1;
  }
  if (std::strcmp(url, "/hook/old") == 0) {
    append_output("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    return 1;
  }
  if (std::strcmp(url, "/hook/oldclose") == 0) {
    append_output("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    return 1;
  }
  if (std::strcmp(url, "/hook/audit") == 0) {
    audit_entry("TESTMOD: Request", url);
    append_output("audited");
    return 1;
  }
  if (std::strcmp(url, "/hook/plain") == 0) {
    channel_label("Plain Reply", 'R', 0x1F);
    append_output("<p>plain %s</p>", {"reply"});
    return 1;
  }
  if (std::strcmp(url, "/hook/protocol") == 0) {
    const std::uint8_t* ip = tcpip_client_address(current_channel);
    const std::string text = std::to_string(record_word(channel_scratch, scratch_protocol_offset)) + " " +
                             std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                             std::to_string(ip[3]);
    append_output("%s", {text.c_str()});
    return 1;
  }
  return previous_hook(url);
}

}  // namespace

extern "C" void _INIT__TESTMOD() {
  std::strncpy(record.name, module_title("TESTMOD.MDF").c_str(), module_name_size - 1);
  record.slot(module_slot_status) = host_status_routine;
  record.slot(module_slot_daily_cleanup) = daily_cleanup;
  record.slot(module_slot_shutdown) = shutdown_routine;
  enroll_module(&record);
  web_start_call();
  previous_hook = web_request_hook;
  web_request_hook = handle;
}
