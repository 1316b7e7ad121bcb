// The record block format (record_block.h). Decoding checks every length
// against the block's end: another program may read a damaged file.
#include "platform/recman/record_block.h"

#include <algorithm>

#include "platform/recman/key_spec.h"
#include "platform/recman/varint.h"

namespace {

// A block's bytes stay well inside a cell of the database's page. The
// slots per block are not stored: a change of these is a change of the
// file format (keyed_format_version).
inline constexpr int block_budget = 2048;
inline constexpr int most_per_block = 32;

// The byte of the record before at offset i: zero past its end.
char before_at(const std::string& before, std::size_t i) { return i < before.size() ? before[i] : '\0'; }

// Bytes [at, at + count) of record as the record before has them.
void copy_before(std::string& record, const std::string& before, std::size_t at, std::size_t count) {
  const std::size_t held = at < before.size() ? std::min(count, before.size() - at) : 0;
  if (held > 0) before.copy(record.data() + at, held, at);
  std::fill_n(record.data() + at + held, count - held, '\0');
}

// Runs of bytes equal to the record before, each followed by bytes that
// differ; a stretch of differing bytes is ended only by three equal ones, as
// a shorter stretch costs more as a run of its own than as literal bytes.
// Each run says whether another follows; after the last, the rest of the
// record equals the record before.
void put_difference(std::string& out, const std::string& before, const std::string& record) {
  const std::size_t length = record.size();
  auto same = [&](std::size_t i) { return i < length && record[i] == before_at(before, i); };
  for (std::size_t at = 0;;) {
    std::size_t equal = 0;
    while (same(at + equal)) ++equal;
    std::size_t literal_start = at + equal, end = literal_start;
    while (end < length && !(same(end) && same(end + 1) && same(end + 2))) ++end;
    std::size_t rest_equal = end;
    while (same(rest_equal)) ++rest_equal;
    const bool more = rest_equal < length;
    put_varint(out, end == literal_start && !more ? 0 : equal);
    put_varint(out, (end - literal_start) << 1 | (more ? 1 : 0));
    out.append(record, literal_start, end - literal_start);
    if (!more) return;
    at = end;
  }
}

// Decodes one record's difference from before into record.
bool get_difference(const std::string& data, std::size_t& at, const std::string& before, std::size_t length,
                    std::string& record) {
  record.resize(length);
  std::size_t made = 0;
  for (bool more = true; more;) {
    std::uint64_t equal = 0, tagged = 0;
    if (!get_varint(data, data.size(), at, equal) || !get_varint(data, data.size(), at, tagged)) return false;
    const std::uint64_t literal = tagged >> 1;
    more = (tagged & 1) != 0;
    if (equal > length - made || literal > length - made - equal || literal > data.size() - at) return false;
    copy_before(record, before, made, equal);
    made += equal;
    data.copy(record.data() + made, literal, at);
    made += literal;
    at += literal;
    if (more && (equal + literal == 0 || made == length)) return false;
  }
  copy_before(record, before, made, length - made);
  return true;
}

// Walks the block's records in slot order; each(slot, record) returns false
// to stop. False for damaged bytes.
template <typename Each>
bool walk_block(const std::string& data, std::string& record, Each each) {
  std::string before;
  std::size_t at = 0;
  std::uint64_t next_slot = 0;
  while (at < data.size()) {
    std::uint64_t tagged = 0, length = before.size();
    if (!get_varint(data, data.size(), at, tagged)) return false;
    if ((tagged & 1) != 0 && !get_varint(data, data.size(), at, length)) return false;
    if (length > largest_record) return false;
    const std::uint64_t slot = next_slot + (tagged >> 1);
    next_slot = slot + 1;
    if (!get_difference(data, at, before, length, record)) return false;
    if (!each(slot, record)) return true;
    before.swap(record);
  }
  return true;
}

}  // namespace

int records_per_block(int record_length, bool variable_length) {
  if (variable_length || record_length <= 0) return 1;
  int fit = std::clamp(block_budget / record_length, 1, most_per_block);
  int per_block = 1;
  while (per_block * 2 <= fit) per_block *= 2;
  return per_block;
}

bool record_block::empty() const {
  return std::none_of(present.begin(), present.end(), [](bool p) { return p; });
}

void record_block::reset(int per_block) {
  slots.resize(static_cast<std::size_t>(per_block));
  for (std::string& slot : slots) slot.clear();
  present.assign(static_cast<std::size_t>(per_block), false);
}

std::string encode_record_block(const record_block& block) {
  static const std::string nothing;
  std::string out;
  const std::string* before = &nothing;
  std::size_t next_slot = 0;
  for (std::size_t slot = 0; slot < block.slots.size(); ++slot) {
    if (!block.present[slot]) continue;
    const bool new_length = block.slots[slot].size() != before->size();
    put_varint(out, (slot - next_slot) << 1 | (new_length ? 1 : 0));
    if (new_length) put_varint(out, block.slots[slot].size());
    put_difference(out, *before, block.slots[slot]);
    before = &block.slots[slot];
    next_slot = slot + 1;
  }
  return out;
}

bool decode_record_block(const std::string& data, int per_block, record_block& block) {
  block.reset(per_block);
  std::string record;
  bool fits = true;
  bool whole = walk_block(data, record, [&](std::uint64_t slot, const std::string& bytes) {
    fits = slot < static_cast<std::uint64_t>(per_block);
    if (!fits) return false;
    block.slots[slot] = bytes;
    block.present[slot] = true;
    return true;
  });
  return whole && fits;
}

bool find_in_record_block(const std::string& data, int slot, std::string& record, bool& damaged) {
  bool found = false;
  const auto wanted = static_cast<std::uint64_t>(slot);
  damaged = !walk_block(data, record, [&](std::uint64_t at, const std::string&) {
    found = at == wanted;
    return at < wanted;
  });
  return found && !damaged;
}
