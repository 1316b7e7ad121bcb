// The page file's answer for one location.
#include "indexer/page_lookup.h"

#include <vector>

#include "index/keyed_file.h"
#include "indexer/run_state.h"

namespace {

std::uint64_t changes = 0;

// The key-2 value of a location: DOS directory (server drive) and file name.
std::vector<std::uint8_t> location_key(const page_location& location) {
  std::vector<std::uint8_t> key(2 * pagedat::text_width, 0);
  put_text(key.data(), 0, pagedat::text_width, location.dos_directory);
  key[0] = static_cast<std::uint8_t>(indexer.server_drive);
  put_text(key.data(), pagedat::text_width, pagedat::text_width, location.file_name);
  return key;
}

}  // namespace

std::optional<PageDat> stored_page(const page_location& location) {
  std::vector<std::uint8_t> key = location_key(location);
  const keyed_file_selection page_file(indexer.page_file);
  if (!qeqbtv(key.data(), pagedat::key_location)) return std::nullopt;
  PageDat found{};
  read_at_position(found.data(), record_position(), pagedat::key_location);
  return found;
}

bool same_file(const PageDat& page, std::uint32_t size, std::uint16_t date, std::uint16_t time) {
  return get_u32(page.data(), pagedat::file_size) == size && get_u16(page.data(), pagedat::file_date) == date &&
         get_u16(page.data(), pagedat::file_time) == time;
}

std::uint64_t page_file_changes() { return changes; }

void note_page_file_change() { ++changes; }
