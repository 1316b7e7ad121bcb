// Deflated texts and the SQL function that reads them back (libdeflate,
// whose zlib-format streams are those zlib writes and reads, so files packed
// by either read alike).
#include "platform/recman/fulltext_texts.h"

#include <libdeflate.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// Deflate's fastest level: the full-text thread's work is most of a ranked
// run's critical path, and the higher levels make the file little smaller
// (bench/index.md).
inline constexpr int pack_level = 1;

struct compressor_release {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// A compressor serves one thread at a time; each packing thread keeps one.
libdeflate_compressor& thread_compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, compressor_release> compressor(
      libdeflate_alloc_compressor(pack_level));
  if (!compressor) throw std::bad_alloc();
  return *compressor;
}

std::string_view bytes_of(sqlite3_value* value) {
  const void* bytes = sqlite3_value_blob(value);
  return {static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// The function's data is the connection's own decompressor: a connection
// runs one statement at a time.
void inflated(sqlite3_context* context, int count, sqlite3_value** arguments) {
  if (count % 2 != 0) return sqlite3_result_error_code(context, SQLITE_CORRUPT);
  // No text is longer than the connection's longest: lengths past it are
  // damage, and their sum then never overflows.
  const std::int64_t longest = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
  std::int64_t size = 0;
  for (int pair = 0; pair < count; pair += 2) {
    std::int64_t length = sqlite3_value_int64(arguments[pair + 1]);
    if (length < 0 || length > longest - size) return sqlite3_result_error_code(context, SQLITE_CORRUPT);
    size += length;
  }
  // One byte more than the text: an allocation of none gives no buffer.
  char* text = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size) + 1));
  if (text == nullptr) return sqlite3_result_error_nomem(context);
  auto* decompressor = static_cast<libdeflate_decompressor*>(sqlite3_user_data(context));
  char* next = text;
  for (int pair = 0; pair < count; pair += 2) {
    std::string_view packed = bytes_of(arguments[pair]);
    const auto length = static_cast<std::size_t>(sqlite3_value_int64(arguments[pair + 1]));
    // Without an actual length the text must fill its length exactly.
    if (libdeflate_zlib_decompress(decompressor, packed.data(), packed.size(), next, length, nullptr) !=
        LIBDEFLATE_SUCCESS) {
      sqlite3_free(text);
      return sqlite3_result_error_code(context, SQLITE_CORRUPT);
    }
    next += length;
  }
  sqlite3_result_text64(context, text, static_cast<sqlite3_uint64>(size), sqlite3_free, SQLITE_UTF8);
}

void free_decompressor(void* decompressor) {
  libdeflate_free_decompressor(static_cast<libdeflate_decompressor*>(decompressor));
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
  libdeflate_compressor& compressor = thread_compressor();
  std::string packed(libdeflate_zlib_compress_bound(&compressor, text.size()), '\0');
  // Never 0 with a buffer of the bound's size.
  packed.resize(libdeflate_zlib_compress(&compressor, text.data(), text.size(), packed.data(), packed.size()));
  return packed;
}

int register_text_functions(sqlite3* db) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (decompressor == nullptr) return SQLITE_NOMEM;
  // Frees the decompressor when the function goes, also when registering fails.
  return sqlite3_create_function_v2(db, "inflated", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    decompressor, inflated, nullptr, nullptr, free_decompressor);
}
