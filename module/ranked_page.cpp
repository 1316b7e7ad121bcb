/*
 * Writes the hit lines of a ranked page in two passes. The first finds the hits whose page record
 * still exists and sets the range of places; the second loads each record and writes its line.
 * write_hit_line is given only the template set, so page_record and ranked must hold the hit
 * before each call.
 */
#include "module/ranked_page.h"

#include <cstdint>
#include <vector>

#include "host/text.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "module/page_writer.h"
#include "module/ranked_state.h"
#include "module/state.h"

namespace qs {

namespace {

bool page_record_present(std::uint32_t page_number) {
  std::uint8_t key[4];
  put_u32(key, 0, page_number);
  const keyed_file_selection pages(page_file);
  return qeqbtv(key, pagedat::key_page);
}

void read_page_record(std::uint32_t page_number) {
  std::uint8_t key[4];
  put_u32(key, 0, page_number);
  {
    const keyed_file_selection pages(page_file);
    if (qeqbtv(key, pagedat::key_page)) read_at_position(page_record, record_position(), pagedat::key_page);
  }
  // Links in lower case, as the keyword search lists them.
  page_record[pagedat::file_name + pagedat::text_width - 1] = 0;
  for (std::uint8_t* c = page_record + pagedat::file_name; *c != 0; ++c) {
    *c = static_cast<std::uint8_t>(lower_char(static_cast<char>(*c)));
  }
}

}  // namespace

int write_ranked_hits(const fulltext_result& result, int set) {
  // The header may show the range, so which hits are listed is settled first.
  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    if (page_record_present(result.hits[i].page_number)) listed.push_back(i);
  }
  // Not even the header is written here, which leaves the page free for finish_page's no-hits
  // text.
  if (listed.empty()) return 0;
  // With offset 10 and hits 0 and 2 present, the range is 11 to 13: a missing hit leaves a gap and
  // later places do not move up.
  ranked.first_place = ranked.offset + static_cast<std::uint32_t>(listed.front()) + 1;
  ranked.last_place = ranked.offset + static_cast<std::uint32_t>(listed.back()) + 1;
  int hits = 0;
  for (const std::size_t i : listed) {
    ranked.hit = result.hits[i];
    ranked.place = ranked.offset + static_cast<std::uint32_t>(i) + 1;
    read_page_record(ranked.hit.page_number);
    if (hits == 0) write_page_header(set);
    ++hits;
    // Unlike ranked.place, this number restarts at 1 on each page and has no gaps.
    put_u16(page_record, pagedat::reserved, static_cast<std::uint16_t>(hits));
    write_hit_line(set);
  }
  return hits;
}

}  // namespace qs
