// The entry block format (entry_block.h). A file is read by other programs
// while it is written, and could be damaged: decoding checks every length
// against the block's end.
#include "platform/recman/entry_block.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/recman/varint.h"

namespace {

// Only the writer uses this number. The reader takes the restart offsets from the block's trailer,
// so blocks written with another interval still decode.
inline constexpr std::size_t restart_interval = 16;

// Each byte goes through an unsigned type first, as a plain char of 0x80 or more could widen to a
// negative number and spoil the other byte.
std::uint16_t get_u16le(const std::string& data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) | static_cast<std::uint8_t>(data[at + 1]) << 8);
}

std::size_t shared_prefix(std::string_view a, std::string_view b) {
  std::size_t shared = 0, limit = std::min(a.size(), b.size());
  while (shared < limit && a[shared] == b[shared]) ++shared;
  return shared;
}

}  // namespace

namespace {

// An entry's last four bytes: the position, big-endian.
void append_position(std::string& bytes, std::uint32_t position) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(position >> shift & 0xff));
}

}  // namespace

std::string entry_bytes(const std::string& key, std::uint32_t position) {
  std::string bytes;
  bytes.reserve(key.size() + 4);
  bytes.append(key);
  append_position(bytes, position);
  return bytes;
}

void entry_list::add(std::string_view key, std::uint32_t position) {
  bytes_.append(key);
  append_position(bytes_, position);
  ends_.push_back(bytes_.size());
}

// Needs at least the four position bytes; decode_at refuses anything under five, so decoded
// entries qualify.
std::string entry_key(std::string_view bytes) { return std::string(bytes.substr(0, bytes.size() - 4)); }

std::uint32_t entry_position(const std::string& bytes) {
  std::uint32_t position = 0;
  for (std::size_t i = bytes.size() - 4; i < bytes.size(); ++i)
    position = position << 8 | static_cast<std::uint8_t>(bytes[i]);
  return position;
}

// Each entry: (shared prefix length * 2 + tombstone flag), the suffix's
// length, the suffix. A restart shares nothing.
void entry_block_writer::add(std::string_view bytes, bool tombstone) {
  if (count_ == 0) {
    data_.clear();
    restarts_.clear();
    first_ = bytes;
  }
  bool restart = count_ % restart_interval == 0;
  // Offsets are kept in 16 bits, so a caller must finish the block before a restart would begin
  // past byte 65535.
  if (restart) restarts_.push_back(static_cast<std::uint16_t>(data_.size()));
  std::size_t shared = restart ? 0 : shared_prefix(bytes, previous_);
  // Sharing 5 bytes gives the tag 10, or 11 for a tombstone.
  put_varint(data_, shared << 1 | (tombstone ? 1 : 0));
  put_varint(data_, bytes.size() - shared);
  data_.append(bytes.substr(shared));
  previous_ = bytes;
  ++count_;
}

const std::string& entry_block_writer::finish() {
  // Two bytes a restart: a block of 40 entries has restarts at entries 0, 16 and 32, so its
  // trailer takes 3 * 2 + 2 = 8 bytes.
  for (std::uint16_t offset : restarts_) {
    data_.push_back(static_cast<char>(offset & 0xff));
    data_.push_back(static_cast<char>(offset >> 8));
  }
  data_.push_back(static_cast<char>(restarts_.size() & 0xff));
  data_.push_back(static_cast<char>(restarts_.size() >> 8));
  count_ = 0;
  return data_;
}

bool entry_block_reader::reset(std::shared_ptr<const std::string> data) {
  block_ = std::move(data);
  data_ = block_.get();
  valid_ = false;
  restart_count_ = data_->size() >= 2 ? get_u16le(*data_, data_->size() - 2) : 0;
  if (data_->size() < 2 + 2 * restart_count_ || restart_count_ == 0) return false;
  limit_ = data_->size() - 2 - 2 * restart_count_;
  // Offsets must rise strictly and stay inside the entries, because next() waits for them one at a
  // time, in order.
  for (std::size_t i = 0; i < restart_count_; ++i)
    if (restart(i) >= limit_ || (i > 0 && restart(i) <= restart(i - 1))) return false;
  start_at_restart(0);
  return valid_;
}

std::size_t entry_block_reader::restart(std::size_t index) const { return get_u16le(*data_, limit_ + 2 * index); }

// On the way in, entry holds the entry before this one, whose first bytes are reused; on success
// offset stands at the next entry.
bool entry_block_reader::decode_at(std::size_t& offset, key_entry& entry) const {
  std::uint64_t tag = 0, suffix = 0;
  if (!get_varint(*data_, limit_, offset, tag) || !get_varint(*data_, limit_, offset, suffix)) return false;
  std::uint64_t shared = tag >> 1;
  // The order of the tests matters: once shared and suffix are each bounded, their sum cannot
  // overflow. Suffix is compared with the bytes left, as adding it to offset could wrap. Five
  // bytes are the four of a position and at least one of key.
  if (shared > entry.bytes.size() || suffix > limit_ - offset || shared + suffix < 5) return false;
  entry.bytes.resize(static_cast<std::size_t>(shared));
  entry.bytes.append(*data_, offset, static_cast<std::size_t>(suffix));
  entry.tombstone = (tag & 1) != 0;
  offset += static_cast<std::size_t>(suffix);
  return true;
}

void entry_block_reader::start_at_restart(std::size_t index) {
  valid_ = index < restart_count_;
  if (!valid_) return;
  offset_ = restart(index);
  next_restart_ = index;
  next();
}

// valid_ turns false at the end of the entries and also at an entry that does not decode.
void entry_block_reader::next() {
  valid_ = offset_ < limit_;
  if (!valid_) return;
  if (next_restart_ < restart_count_ && offset_ == restart(next_restart_)) {
    // With nothing kept, a restart that claims a shared prefix fails in decode_at.
    entry_.bytes.clear();
    ++next_restart_;
  }
  valid_ = decode_at(offset_, entry_);
}

void entry_block_reader::seek(const std::string& target, bool past) {
  auto before = [&](const std::string& bytes) { return past ? bytes <= target : bytes < target; };
  // Restarts below low are before the target.
  std::size_t low = 0, high = restart_count_;
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    std::size_t offset = restart(middle);
    key_entry entry;
    if (!decode_at(offset, entry)) {
      valid_ = false;
      return;
    }
    if (before(entry.bytes))
      low = middle + 1;
    else
      high = middle;
  }
  // low is now the first restart not before the target, but the entry sought may lie in the
  // stretch ahead of it. With restarts at entries 0, 16 and 32 and a target between 16 and 32, low
  // ends at 2 and the scan begins at entry 16.
  start_at_restart(low == 0 ? 0 : low - 1);
  while (valid_ && before(entry_.bytes)) next();
}

namespace {

// The first sixteen bytes of an entry as two numbers in the same order
// (shorter entries padded with zeros).
struct leading_bytes {
  std::uint64_t high = 0, low = 0;
  std::size_t index = 0;
  std::size_t size = 0;
};

// The first byte becomes the highest, so comparing numbers orders entries as memcmp does: "AB"
// from 0 gives 0x4142000000000000. Bytes past the end count as zero.
std::uint64_t bytes_as_number(std::string_view entry, std::size_t from) {
  std::uint64_t value = 0;
  for (std::size_t i = from; i < from + 8; ++i)
    value = value << 8 | (i < entry.size() ? static_cast<std::uint8_t>(entry[i]) : 0);
  return value;
}

}  // namespace

// Nearly every comparison is settled by the leading bytes, kept side by side
// in one array; an entry is read only to tell apart two that share them (or
// differ in length alone).
std::vector<std::size_t> entry_list::sorted_order() const {
  std::vector<std::size_t> order(size());
  for (std::size_t i = 0; i < size(); ++i) order[i] = i;
  bool in_order = true;
  for (std::size_t i = 1; i < size() && in_order; ++i) in_order = (*this)[i - 1] <= (*this)[i];
  if (in_order) return order;
  std::vector<leading_bytes> leading(size());
  for (std::size_t i = 0; i < size(); ++i) {
    const std::string_view entry = (*this)[i];
    leading[i] = {bytes_as_number(entry, 0), bytes_as_number(entry, 8), i, entry.size()};
  }
  std::sort(leading.begin(), leading.end(), [this](const leading_bytes& a, const leading_bytes& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // With equal numbers and no bytes beyond sixteen, the entries differ at most in trailing zero
    // bytes, which the padding hides: 41 sorts before 41 00, as in a full comparison.
    if (a.size <= 16 && b.size <= 16) return a.size < b.size;
    return (*this)[a.index] < (*this)[b.index];
  });
  for (std::size_t i = 0; i < size(); ++i) order[i] = leading[i].index;
  return order;
}
