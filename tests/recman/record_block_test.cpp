// The record block format: blocks of records in any slots, of any lengths,
// come back as they went in, one slot at a time or whole; damaged bytes are
// refused, never read past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recman/record_block.h"

namespace {

struct slot_record {
  int slot;
  std::string bytes;
};

record_block block_of(int per_block, const std::vector<slot_record>& records) {
  record_block block(per_block);
  for (const slot_record& record : records) {
    block.slots[static_cast<std::size_t>(record.slot)] = record.bytes;
    block.present[static_cast<std::size_t>(record.slot)] = true;
  }
  return block;
}

std::string keyword_record(char page, const std::string& word) {
  std::string record(19, '\0');
  record[3] = page;
  record.replace(4, word.size(), word);
  record[18] = 1;
  return record;
}

TEST(RecordBlocks, EveryRecordComesBackFromItsSlot) {
  const std::string zeros(40, '\0'), long_text(300, 'x');
  const std::vector<std::vector<slot_record>> cases = {
      {},
      {{0, keyword_record(1, "apple")}},
      {{31, keyword_record(1, "apple")}},
      {{0, keyword_record(1, "apple")}, {1, keyword_record(1, "apricot")}, {2, keyword_record(2, "b")}},
      {{3, keyword_record(7, "zebra")}, {9, keyword_record(7, "zebra")}, {30, keyword_record(7, "zebras")}},
      // Lengths that grow, shrink and fall to nothing; bytes equal to a
      // shorter record's zeros past its end.
      {{0, "ab"}, {1, zeros}, {2, ""}, {3, long_text}, {4, "a"}, {5, std::string("a\0\0\0b", 5)}},
      // Runs of one and two equal bytes inside differing ones.
      {{0, "abcdefghij"}, {1, "aXcdYfgZij"}, {2, "aXcQYfgZiR"}},
  };
  for (const auto& records : cases) {
    const record_block block = block_of(32, records);
    const std::string data = encode_record_block(block);
    record_block decoded;
    ASSERT_TRUE(decode_record_block(data, 32, decoded));
    EXPECT_EQ(decoded.present, block.present);
    EXPECT_EQ(decoded.slots, block.slots);
    for (int slot = 0; slot < 32; ++slot) {
      std::string record;
      bool damaged = true;
      EXPECT_EQ(find_in_record_block(data, slot, record, damaged), block.present[static_cast<std::size_t>(slot)]);
      EXPECT_FALSE(damaged);
      if (block.present[static_cast<std::size_t>(slot)]) {
        EXPECT_EQ(record, block.slots[static_cast<std::size_t>(slot)]);
      }
    }
  }
}

TEST(RecordBlocks, RepeatedFieldsCostLittle) {
  std::vector<slot_record> records;
  for (int slot = 0; slot < 32; ++slot) records.push_back({slot, keyword_record(3, "word" + std::to_string(slot))});
  EXPECT_LT(encode_record_block(block_of(32, records)).size(), 32u * 8);
}

TEST(RecordBlocks, DamagedBytesAreRefused) {
  const record_block block =
      block_of(8, {{1, keyword_record(1, "apple")}, {2, keyword_record(1, "pear")}, {7, std::string(50, 'q')}});
  const std::string data = encode_record_block(block);
  // Every cut of the block and every byte flipped: refused or decoded, never
  // read past the end (the sanitizers watch).
  for (std::size_t cut = 0; cut < data.size(); ++cut) {
    record_block decoded;
    std::string record;
    bool damaged = false;
    decode_record_block(data.substr(0, cut), 8, decoded);
    find_in_record_block(data.substr(0, cut), 7, record, damaged);
    std::string flipped = data;
    flipped[cut] = static_cast<char>(flipped[cut] ^ 0xff);
    decode_record_block(flipped, 8, decoded);
    find_in_record_block(flipped, 7, record, damaged);
  }
  record_block decoded;
  EXPECT_FALSE(decode_record_block(data, 4, decoded)) << "a slot past the block's end";
  EXPECT_FALSE(decode_record_block(std::string("\x01\x05\x00\x01", 4), 8, decoded)) << "a run that makes nothing";
}

TEST(RecordBlocks, ShortRecordsShareARowLongOnesAndVariableOnesDoNot) {
  EXPECT_EQ(records_per_block(19, false), 32);
  EXPECT_EQ(records_per_block(124, false), 16);
  EXPECT_EQ(records_per_block(814, false), 2);
  EXPECT_EQ(records_per_block(4096, false), 1);
  EXPECT_EQ(records_per_block(55, true), 1);
}

}  // namespace
