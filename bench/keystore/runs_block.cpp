/*
 * Packs sorted key entries, and records with their positions, into compact byte blocks and reads
 * them back. Entries are stored as differences from the one before, and every 16th starts afresh,
 * so that a reader can begin there. The writer collects these restart offsets and puts them behind
 * the entries; the reader finds them from the block's end, jumps to one and then decodes forward.
 * Record blocks have no restarts and are decoded whole. The decoders follow the lengths in the
 * data, so they must be given bytes that the matching encoder wrote.
 */
#include "runs_block.h"

#include <cstring>

namespace {

// Seven bits a byte, lowest first, the high bit set on all but the last: 300 becomes ac 02.
void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Moves at past the number, so that calls can follow one another.
std::uint64_t get_varint(const std::uint8_t*& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    std::uint8_t byte = *at++;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return value;
  }
}

// Puts the sign in the low bit so that small steps either way stay short: -1 becomes 1, 1 becomes
// 2, -2 becomes 3.
std::uint64_t zigzag(std::int64_t value) {
  return static_cast<std::uint64_t>(value << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace

// Key, then big-endian position, so that for equal keys the bytes compare by position.
std::string entry_bytes(const Entry& entry) {
  std::string bytes(reinterpret_cast<const char*>(entry.key.bytes), entry.key.length);
  std::uint8_t position[4];
  put_u32be(position, entry.position);
  bytes.append(reinterpret_cast<const char*>(position), 4);
  return bytes;
}

// Each entry: a tag (0: the previous entry's key again; else 1 + shared
// prefix * 32 + suffix length, then the suffix), then the position as the
// zigzag difference from the previous entry's, shifted left once with the
// tombstone flag in the low bit. A restart starts from an empty key and
// position 0.
void BlockWriter::add(const Entry& entry) {
  if (count_ == 0) first_ = entry;
  bool restart = count_ % 16 == 0;
  if (restart) {
    // Offsets are kept in 16 bits, so the last restart of a block must begin below 65536.
    restarts_.push_back(static_cast<std::uint16_t>(data_.size()));
    previous_ = Entry{};
  }
  if (!restart && entry.key == previous_.key) {
    data_.push_back(0);
  } else {
    int shared = 0;
    int limit = entry.key.length < previous_.key.length ? entry.key.length : previous_.key.length;
    while (shared < limit && entry.key.bytes[shared] == previous_.key.bytes[shared]) ++shared;
    // From CAT, 0 to CATS, 0 three bytes are shared and two follow: 1 + 3 * 32 + 2 = 99. The
    // longest key is 20 bytes, so a suffix length stays below 32.
    put_varint(data_, 1 + static_cast<std::uint64_t>(shared) * 32 + (entry.key.length - shared));
    data_.append(reinterpret_cast<const char*>(entry.key.bytes + shared), entry.key.length - shared);
  }
  std::int64_t delta = static_cast<std::int64_t>(entry.position) - static_cast<std::int64_t>(previous_.position);
  // From position 7 to 5 the difference -2 gives 3, shifted 6, and with a tombstone 7.
  put_varint(data_, zigzag(delta) << 1 | (entry.tombstone ? 1 : 0));
  previous_ = entry;
  ++count_;
}

// Leaves the writer unchanged; clear must come before the next block. Without entries the result
// is just a zero count.
std::string BlockWriter::finish() const {
  std::string block = data_;
  for (std::uint16_t offset : restarts_) {
    block.push_back(static_cast<char>(offset & 0xff));
    block.push_back(static_cast<char>(offset >> 8));
  }
  block.push_back(static_cast<char>(restarts_.size() & 0xff));
  block.push_back(static_cast<char>(restarts_.size() >> 8));
  return block;
}

void BlockWriter::clear() {
  data_.clear();
  restarts_.clear();
  // With the count at zero, the next add sets the first and previous entries again.
  count_ = 0;
}

namespace {

std::uint16_t get_u16le(const std::string& data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) | static_cast<std::uint8_t>(data[at + 1]) << 8);
}

// The entry comes in as the previous one and leaves as the decoded one.
void decode_entry(const std::uint8_t*& at, Entry& entry) {
  std::uint64_t tag = get_varint(at);
  if (tag != 0) {
    int shared = static_cast<int>((tag - 1) / 32), suffix = static_cast<int>((tag - 1) % 32);
    std::memcpy(entry.key.bytes + shared, at, static_cast<std::size_t>(suffix));
    // A shorter key must not keep old bytes behind its end, as compare_keys looks at the first
    // eight whatever the length. CATTLE, 0 followed by CATX, 0 would leave the E in byte 5.
    if (shared + suffix < entry.key.length)
      std::memset(entry.key.bytes + shared + suffix, 0, static_cast<std::size_t>(entry.key.length - shared - suffix));
    entry.key.length = static_cast<std::uint8_t>(shared + suffix);
    at += suffix;
  }
  std::uint64_t code = get_varint(at);
  entry.tombstone = (code & 1) != 0;
  entry.position = static_cast<std::uint32_t>(static_cast<std::int64_t>(entry.position) + unzigzag(code >> 1));
}

}  // namespace

void BlockReader::reset(std::string data) {
  data_ = std::move(data);
  restart_count_ = data_.size() >= 2 ? get_u16le(data_, data_.size() - 2) : 0;
  // The entries end where the restart offsets begin: 40 entries have restarts at 0, 16 and 32, so
  // 3 * 2 + 2 = 8 bytes come off the end.
  limit_ = data_.size() >= 2 ? data_.size() - 2 - 2 * restart_count_ : 0;
  start_at_restart(0);
}

std::size_t BlockReader::restart(std::size_t index) const { return get_u16le(data_, limit_ + 2 * index); }

// Decodes one restart's entry without moving the reader; the index must be below the restart
// count.
Entry BlockReader::entry_at_restart(std::size_t index) const {
  Entry entry;
  const std::uint8_t* at = reinterpret_cast<const std::uint8_t*>(data_.data()) + restart(index);
  decode_entry(at, entry);
  return entry;
}

void BlockReader::start_at_restart(std::size_t index) {
  valid_ = index < restart_count_;
  if (!valid_) return;
  offset_ = restart(index);
  // Makes next() see a restart here and clear the entry left from the earlier place.
  next_restart_ = index;
  next();
}

void BlockReader::next() {
  valid_ = offset_ < limit_;
  if (!valid_) return;
  // Mirrors the writer's reset: a restart holds its full position, so 500 after 480 would
  // otherwise come out as 980.
  if (next_restart_ < restart_count_ && offset_ == restart(next_restart_)) {
    entry_ = Entry{};
    ++next_restart_;
  }
  const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(data_.data()) + offset_;
  const std::uint8_t* at = from;
  decode_entry(at, entry_);
  offset_ += static_cast<std::size_t>(at - from);
}

// A count, then per record: its position's distance from the one before (the
// block's first position for the first), a bit per byte that differs from
// the previous record (zeros for the first), and those bytes.
std::string encode_records(std::uint32_t first, const std::vector<PositionedRecord>& records) {
  std::string out;
  put_varint(out, records.size());
  Record previous{};
  std::uint32_t position = first;
  for (const auto& [at, record] : records) {
    // The difference is unsigned, so positions must ascend and first must not exceed the first
    // one.
    put_varint(out, at - position);
    position = at;
    // 19 bits need 3 bytes; byte 10 of the record is bit 2 of changed[1].
    std::uint8_t changed[(record_size + 7) / 8] = {};
    for (int i = 0; i < record_size; ++i)
      if (record[i] != previous[i]) changed[i / 8] |= static_cast<std::uint8_t>(1 << (i % 8));
    out.append(reinterpret_cast<const char*>(changed), sizeof changed);
    for (int i = 0; i < record_size; ++i)
      if (record[i] != previous[i]) out.push_back(static_cast<char>(record[i]));
    previous = record;
  }
  return out;
}

void decode_records(std::uint32_t first, const std::uint8_t* data, std::size_t, std::vector<PositionedRecord>& out) {
  out.clear();
  const std::uint8_t* at = data;
  std::uint64_t count = get_varint(at);
  // Starts from zeros like the encoder and carries over from record to record, so unmarked bytes
  // keep their previous value.
  Record record{};
  std::uint32_t position = first;
  for (std::uint64_t n = 0; n < count; ++n) {
    position += static_cast<std::uint32_t>(get_varint(at));
    const std::uint8_t* changed = at;
    at += (record_size + 7) / 8;
    for (int i = 0; i < record_size; ++i)
      if (changed[i / 8] & (1 << (i % 8))) record[i] = *at++;
    out.emplace_back(position, record);
  }
}
