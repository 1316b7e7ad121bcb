#include <gtest/gtest.h>

#include "host/text.h"

TEST(CaseHelpers, FoldAsciiLettersOnly) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = char(byte);
    const bool upper = byte >= 'A' && byte <= 'Z';
    const bool lower = byte >= 'a' && byte <= 'z';
    EXPECT_EQ(upper_char(c), lower ? char(byte - 32) : c) << byte;
    EXPECT_EQ(lower_char(c), upper ? char(byte + 32) : c) << byte;
  }
}

TEST(CaseBlindCompare, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    bool same, begins, contains;
  };
  const Case cases[] = {
      {"KeyWord=", "keyword=", true, true, true},
      {"abc", "abcd", false, false, false},
      {"abcd", "abc", false, true, true},
      {"xABCx", "abc", false, false, true},
      {"", "", true, true, true},
      {"abc", "", false, true, true},
      {"\xC4rger", "\xE4rger", false, false, false},  // 0x80-0xFF never fold
      {"a[b", "A{B", false, false, false},            // 0x5B and 0x7B stay apart
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_text(c.text, c.pattern), c.same) << c.text << " / " << c.pattern;
    EXPECT_EQ(begins_with(c.text, c.pattern), c.begins) << c.text << " / " << c.pattern;
    EXPECT_EQ(contains_text(c.text, c.pattern), c.contains) << c.text << " / " << c.pattern;
  }
}

TEST(FindAfter, OffsetJustPastFirstOccurrence) {
  struct Case {
    const char* text;
    const char* pattern;
    std::optional<std::size_t> after;
  };
  const Case cases[] = {
      {"/search?keyword=dos&site=x", "KeyWord=", 16},
      {"Site=a&site=b", "site=", 5},  // the first occurrence counts
      {"aaab", "aab", 4},             // a partial match does not hide a later one
      {"index", "Index=", std::nullopt},
      {"abc", "", 0},
      {"", "a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_after(c.text, c.pattern), c.after) << c.text;
}
