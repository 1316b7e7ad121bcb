// The specification blocks byte for byte: offsets are written as numbers
// here, so a wrong named offset in the layout shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/file_specs.h"
#include "index/records.h"

namespace {

// One key segment as the block stores it; positions count from 1, so a segment at the start of a
// record has position 1.
struct segment {
  int position, length, flags, type;
};

// Keys can be fewer than segments, because a key may be built from several: the keyword file has 6
// segments in 4 keys. In these rows a segment with bit 0x10 in its flags is continued by the next
// one, so the segments without that bit add up to the number of keys.
struct block_case {
  const char* name;
  std::vector<std::uint8_t> (*build)();
  int record_length, page_size, keys;
  std::vector<segment> segments;
  bool collating;
  std::size_t length;
};

// Reads the low byte first: 0x07 followed by 0x01 gives 0x0107. The caller must make sure that
// offset + 1 lies inside the block.
std::uint16_t u16_at(const std::vector<std::uint8_t>& block, std::size_t offset) {
  return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

TEST(FileSpecs, BlocksHoldEveryFieldAndNothingElse) {
  const std::vector<block_case> blocks = {
      {"keyword",
       keyword_file_spec,
       19,
       1024,
       4,
       {{1, 4, 0x0107, 14},
        {5, 11, 0x0123, 11},
        {1, 4, 0x0114, 14},
        {5, 11, 0x0120, 11},
        {5, 11, 0x0133, 11},
        {16, 4, 0x0107, 14}},
       true,
       377},
      {"page",
       page_file_spec,
       814,
       2048,
       3,
       {{1, 4, 0x0107, 14},
        {5, 120, 0x0133, 11},
        {245, 120, 0x0123, 11},
        {125, 120, 0x0133, 11},
        {245, 120, 0x0123, 11}},
       true,
       361},
      {"domain", domain_file_spec, 124, 2048, 2, {{1, 120, 0x0123, 11}, {121, 4, 0x0107, 14}}, true, 313},
      {"search state", search_state_file_spec, 149, 1024, 1, {{1, 4, 0x0104, 14}}, false, 32},
  };
  for (const block_case& b : blocks) {
    SCOPED_TRACE(b.name);
    std::vector<std::uint8_t> block = b.build();
    // Stops the test on a wrong size, since the segment checks below index into the block without
    // a bounds check.
    ASSERT_EQ(block.size(), b.length);
    // Every byte not set below must be zero (file flags, preallocation and
    // null values included).
    std::vector<std::uint8_t> expected(b.length, 0);
    // Low byte first, as in the block: a record length of 814 is 0x032E and is stored as 0x2E,
    // 0x03.
    auto put16 = [&expected](std::size_t at, int value) {
      expected[at] = static_cast<std::uint8_t>(value);
      expected[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put16(0, b.record_length);
    put16(2, b.page_size);
    put16(4, b.keys);
    for (std::size_t s = 0; s < b.segments.size(); ++s) {
      // Segments follow a 16-byte head in steps of 16, so the third one starts at 48.
      std::size_t at = 16 + 16 * s;
      put16(at, b.segments[s].position);
      put16(at + 2, b.segments[s].length);
      put16(at + 4, b.segments[s].flags);
      // The type is a single byte; bytes 6 to 9 and 11 to 15 of the segment stay zero.
      expected[at + 10] = static_cast<std::uint8_t>(b.segments[s].type);
      // The full comparison below covers this as well, but here a failure names the segment.
      EXPECT_EQ(u16_at(block, at + 4), b.segments[s].flags) << "segment " << s;
    }
    if (b.collating) {
      std::vector<std::uint8_t> caps = qs_caps();
      // The table fills the last 265 bytes. For the keyword file it starts at 377 - 265 = 112,
      // which is just where its six segments end (16 + 6 * 16).
      std::copy(caps.begin(), caps.end(), expected.end() - 265);
    }
    EXPECT_EQ(block, expected);
  }
}

TEST(FileSpecs, QsCapsFoldsOnlyLowerCaseLetters) {
  std::vector<std::uint8_t> caps = qs_caps();
  ASSERT_EQ(caps.size(), 265u);
  EXPECT_EQ(caps[0], 0xAC);
  // The explicit length of 8 keeps the closing zero in the comparison; without it the string would
  // end after seven characters.
  EXPECT_EQ(std::string(caps.begin() + 1, caps.begin() + 9), std::string("QS_CAPS\0", 8));
  for (int i = 0; i < 256; ++i) {
    // Moves 'a' (97) to 'A' (65). Every other byte, including those above 127, weighs its own
    // value, so accented letters are not folded.
    int weight = (i >= 'a' && i <= 'z') ? i - 32 : i;
    EXPECT_EQ(caps[9 + i], weight) << "byte " << i;
  }
}

TEST(RecordFields, TextFieldsAreCutAndZeroFilled) {
  struct test_case {
    std::string text;
    std::string stored;
  };
  const std::vector<test_case> cases = {
      {"apple", "apple"}, {"", ""}, {"abcdefghij", "abcdefghij"}, {"abcdefghijklmn", "abcdefghij"}};
  for (const test_case& c : cases) {
    KeyDat record;
    // A filler other than zero shows that the zeros found below were written by put_text, and that
    // it stopped at the end of the field.
    record.fill(0xEE);
    put_text(record.data(), keydat::keyword, keydat::keyword_width, c.text);
    EXPECT_EQ(get_text(record.data(), keydat::keyword, keydat::keyword_width), c.stored);
    for (int i = keydat::keyword + static_cast<int>(c.stored.size()); i < keydat::site_number; ++i)
      EXPECT_EQ(record[i], 0) << c.text << " byte " << i;
    EXPECT_EQ(record[keydat::site_number], 0xEE);  // nothing past the field
  }

  PageDat page;
  page.fill(0);
  std::string text(400, 'x');
  // 400 characters go into a field of 320, and all 320 bytes hold text. Reading it back therefore
  // has to stop at the field width, as no zero marks the end.
  put_unterminated_text(page.data(), pagedat::excerpt, pagedat::excerpt_width, text);
  EXPECT_EQ(get_text(page.data(), pagedat::excerpt, pagedat::excerpt_width), std::string(320, 'x'));
  EXPECT_EQ(page[pagedat::size - 1], 'x');  // full: no terminator
  // Writing a short text over a full field must clear the whole rest, or the old x's would follow
  // "short".
  put_unterminated_text(page.data(), pagedat::excerpt, pagedat::excerpt_width, "short");
  EXPECT_EQ(page[pagedat::excerpt + 5], 0);
  EXPECT_EQ(page[pagedat::size - 1], 0);

  StoreDat state{};
  put_u32(state.data(), storedat::saved_position, 0x01020304);
  put_u16(state.data(), storedat::set, 9);
  // The plain numbers pin the named offsets and the byte order: the position starts at 4 with its
  // lowest byte first and ends at 7, and the set is at 147.
  EXPECT_EQ(state[4], 0x04);
  EXPECT_EQ(state[7], 0x01);
  EXPECT_EQ(state[147], 9);
  EXPECT_EQ(get_u32(state.data(), storedat::saved_position), 0x01020304u);
}

}  // namespace
