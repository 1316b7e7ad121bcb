#include "module/serve.h"

#include <cstdio>

#include "host/dos_clock.h"
#include "host/dos_files.h"
#include "host/host_text.h"
#include "host/options.h"
#include "host/textvars.h"
#include "host/web.h"
#include "module/ranked_state.h"
#include "module/response_charset.h"
#include "module/state.h"

namespace qs {

bool page_file_path(char* path) {
  const int length = std::snprintf(path, module_path_size, "%s\\QS_WWW\\%d.TMP", web_root, current_channel);
  if (length < 0 || static_cast<std::size_t>(length) >= module_path_size) {
    path[0] = '\0';
    return false;
  }
  return true;
}

namespace {

void send_response_head(std::uint32_t size) {
  const option_file_selection options(module_options);
  std::string text = expand_text_variables(option_text_variant(31));
  if (ranked.replying) text = with_utf8_charset(text);
  const std::string head = head_text_step(text.c_str(), host_text_word);
  const std::string length = long_text(size);
  const std::string date = web_date_text(clock_date(), clock_time());
  append_output(head.c_str(), {length.c_str(), date.c_str()});
  send_output();
}

bool head_asked() { return record_word(channel_scratch, scratch_protocol_offset) >= protocol_http10; }

void start_sending() {
  set_record_word(current_user, user_state_offset, user_state_sending);
  post_channel_status(current_channel, status_send_body);
}

}  // namespace

std::FILE* create_page_stream() {
  char path[module_path_size];
  // An existing file is rewritten in place and cut at the new end
  // (serve_page): emptying or replacing it costs the file system far more
  // per request than overwriting its blocks. The page goes in with one
  // write, so the stream needs no buffer (nor the file query that sizes one).
  if (!page_file_path(path)) return nullptr;
  std::FILE* stream = open_stream(path, "r+b");
  if (stream == nullptr) stream = open_stream(path, "w+b");
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

void serve_page(std::FILE* stream, std::string_view page) {
  // A write or cut that fails leaves the file short or with the old tail
  // after the page, like any other failed write to the page file: not
  // tested. The visitor gets the page all the same.
  std::fwrite(page.data(), 1, page.size(), stream);
  end_file_here(stream);
  std::fclose(stream);
  if (head_asked()) send_response_head(static_cast<std::uint32_t>(page.size()));
  set_reply_body_bytes(page.data(), page.size());
  start_sending();
}

bool serve_file(const char* path, std::uint32_t size) {
  std::FILE* stream = open_stream(path, "rb");
  if (stream == nullptr) return false;
  serve_stream(stream, size);
  return true;
}

void serve_stream(std::FILE* stream, std::uint32_t size) {
  std::rewind(stream);
  set_scratch_body_stream(channel_scratch, stream);
  if (head_asked()) send_response_head(size);
  start_sending();
}

}  // namespace qs
