// Deflated texts and the SQL function that reads a body back (zlib).
#define ZLIB_CONST
#include "platform/recman/fulltext_texts.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <new>

namespace {

// Deflate's fastest level: the full-text thread's work is most of a ranked
// run's critical path, and the higher levels make the file little smaller
// (bench/index.md).
inline constexpr int pack_level = 1;

// Inflates packed into out, which it must fill exactly.
bool inflate_into(std::string_view packed, char* out, std::size_t size) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<const Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(size);
  int result = inflate(&stream, Z_FINISH);
  bool filled = stream.avail_out == 0;
  inflateEnd(&stream);
  return filled && result == Z_STREAM_END;
}

std::string_view bytes_of(sqlite3_value* value) {
  const void* bytes = sqlite3_value_blob(value);
  return {static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

void whole_body(sqlite3_context* context, int /*count*/, sqlite3_value** arguments) {
  std::string_view lead = bytes_of(arguments[0]);
  std::string_view packed_rest = bytes_of(arguments[1]);
  std::int64_t rest_bytes = sqlite3_value_int64(arguments[2]);
  if (rest_bytes < 0) return sqlite3_result_error_code(context, SQLITE_CORRUPT);
  const std::size_t size = lead.size() + static_cast<std::size_t>(rest_bytes);
  // One byte more than the body: an allocation of none gives no buffer.
  char* body = static_cast<char*>(sqlite3_malloc64(size + 1));
  if (body == nullptr) return sqlite3_result_error_nomem(context);
  lead.copy(body, lead.size());
  if (!inflate_into(packed_rest, body + lead.size(), static_cast<std::size_t>(rest_bytes))) {
    sqlite3_free(body);
    return sqlite3_result_error_code(context, SQLITE_CORRUPT);
  }
  sqlite3_result_text64(context, body, size, sqlite3_free, SQLITE_UTF8);
}

}  // namespace

std::string_view lead_of(std::string_view body) {
  if (body.size() <= lead_bytes) return body;
  std::size_t end = lead_bytes;
  while (end > 0) {
    unsigned char c = static_cast<unsigned char>(body[end]);
    if (c < 0x80 && !std::isalnum(c)) break;
    --end;
  }
  return body.substr(0, end);
}

std::string packed_text(std::string_view text) {
  uLongf size = compressBound(text.size());
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                text.size(), pack_level) != Z_OK)
    throw std::bad_alloc();  // the only failure with a buffer of compressBound's size
  packed.resize(size);
  return packed;
}

int register_text_functions(sqlite3* db) {
  return sqlite3_create_function_v2(db, "whole_body", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    whole_body, nullptr, nullptr, nullptr);
}
