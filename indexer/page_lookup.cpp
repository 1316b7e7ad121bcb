// The page file's answer for one location, and the sweep's records kept for it.
#include "indexer/page_lookup.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/spec_block.h"
#include "indexer/run_state.h"

namespace {

// A page costs its key and four numbers: a tree of up to this many pages is
// kept whole at a cost small beside the writer's batches.
constexpr std::size_t most_kept_pages = 262144;

std::uint64_t changes = 0;

using page_location_key = std::array<std::uint8_t, 2 * pagedat::text_width>;

// The key-2 value of a location: DOS directory (server drive) and file name.
page_location_key location_key(const page_location& location) {
  page_location_key key{};
  put_text(key.data(), 0, pagedat::text_width, location.dos_directory);
  key[0] = static_cast<std::uint8_t>(indexer.server_drive);
  put_text(key.data(), pagedat::text_width, pagedat::text_width, location.file_name);
  return key;
}

// A key-2 value as the page file orders and tells keys apart, appended to
// out: each text through QS_CAPS up to its zero, then a zero. No letter folds
// to zero, so byte order is the file's key order, text by text.
void append_folded_key(const std::uint8_t* directory, const std::uint8_t* file_name, std::string& out) {
  static const std::vector<std::uint8_t> caps = qs_caps();
  const std::uint8_t* fold = caps.data() + spec_block::collating_table;
  for (const std::uint8_t* text : {directory, file_name}) {
    const std::string_view kept = get_text(text, 0, pagedat::text_width);
    std::size_t at = out.size();
    out.resize(at + kept.size() + 1);
    for (char c : kept) out[at++] = static_cast<char>(fold[static_cast<std::uint8_t>(c)]);
    out[at] = '\0';
  }
}

change_test_fields fields_of(const PageDat& page) {
  return {get_u32(page.data(), pagedat::page_number), get_u32(page.data(), pagedat::file_size),
          get_u16(page.data(), pagedat::file_date), get_u16(page.data(), pagedat::file_time)};
}

// The first record of each key, in key order, their keys one after the
// other in one text.
struct kept_page {
  std::uint32_t key_at = 0;
  std::uint32_t key_size = 0;
  change_test_fields fields;
  bool taken = false;
};

struct swept_pages {
  std::string keys;
  std::vector<kept_page> pages;
  // The walk asks in location order, mostly: the page after the last one
  // taken is tried before a search.
  std::size_t after_last_taken = 0;
  // Of the pages kept and of those the sweep removed: a number twice means
  // records a removal takes away together. Checked once, at the first answer.
  std::vector<std::uint32_t> numbers;
  bool checked = false;
  bool given_up = false;

  std::string_view key_of(const kept_page& page) const {
    return std::string_view(keys).substr(page.key_at, page.key_size);
  }
};
swept_pages swept;

void give_up_swept() {
  swept = {};
  swept.given_up = true;
}

bool numbers_unique() {
  std::sort(swept.numbers.begin(), swept.numbers.end());
  return std::adjacent_find(swept.numbers.begin(), swept.numbers.end()) == swept.numbers.end();
}

std::optional<change_test_fields> take_swept(const page_location_key& key) {
  if (swept.pages.empty()) return std::nullopt;
  if (!swept.checked) {
    swept.checked = true;
    if (!numbers_unique()) {
      give_up_swept();
      return std::nullopt;
    }
  }
  static std::string folded;  // the writer's alone, kept for its capacity
  folded.clear();
  append_folded_key(key.data(), key.data() + pagedat::text_width, folded);
  auto kept = swept.pages.begin() + static_cast<std::ptrdiff_t>(std::min(swept.after_last_taken, swept.pages.size()));
  if (kept == swept.pages.end() || swept.key_of(*kept) != folded)
    kept = std::lower_bound(swept.pages.begin(), swept.pages.end(), folded,
                            [](const kept_page& page, const std::string& k) { return swept.key_of(page) < k; });
  if (kept == swept.pages.end() || kept->taken || swept.key_of(*kept) != folded) return std::nullopt;
  kept->taken = true;
  swept.after_last_taken = static_cast<std::size_t>(kept - swept.pages.begin()) + 1;
  return kept->fields;
}

}  // namespace

std::optional<change_test_fields> stored_fields(const page_location& location) {
  const page_location_key key = location_key(location);
  if (std::optional<change_test_fields> kept = take_swept(key)) return kept;
  const keyed_file_selection page_file(indexer.page_file);
  if (!qeqbtv(key.data(), pagedat::key_location)) return std::nullopt;
  PageDat found{};
  read_at_position(found.data(), record_position(), pagedat::key_location);
  return fields_of(found);
}

bool same_file(const change_test_fields& fields, std::uint32_t size, std::uint16_t date, std::uint16_t time) {
  return fields.size == size && fields.date == date && fields.time == time;
}

std::uint64_t page_file_changes() { return changes; }

void note_page_file_change() { ++changes; }

void keep_swept_page(const PageDat& page) {
  if (swept.given_up) return;
  if (swept.numbers.size() >= most_kept_pages) {
    give_up_swept();
    return;
  }
  swept.numbers.push_back(get_u32(page.data(), pagedat::page_number));
  const std::size_t key_at = swept.keys.size();
  append_folded_key(page.data() + pagedat::dos_directory, page.data() + pagedat::file_name, swept.keys);
  const std::string_view key = std::string_view(swept.keys).substr(key_at);
  if (!swept.pages.empty()) {
    const std::string_view last = swept.key_of(swept.pages.back());
    // Equal keys: the first answers. Out of order, the file orders keys
    // otherwise than assumed here, and the answers could be wrong.
    if (key == last) {
      swept.keys.resize(key_at);
      return;
    }
    if (key < last) {
      give_up_swept();
      return;
    }
  }
  swept.pages.push_back({static_cast<std::uint32_t>(key_at), static_cast<std::uint32_t>(key.size()), fields_of(page)});
}

void note_sweep_removal(std::uint32_t page_number, bool with_subtree) {
  if (swept.given_up) return;
  if (with_subtree)
    give_up_swept();
  else
    swept.numbers.push_back(page_number);
}

void forget_swept_pages() { swept = {}; }
