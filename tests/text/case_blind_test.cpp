/*
 * Checks the case-blind text helpers, mostly with tables: letters folded, texts compared, a
 * pattern found, blanks trimmed and a text put in capitals. Only A to Z and a to z may fold; bytes
 * from 0x80 up and punctuation keep their value. Views are also given zero bytes, which must count
 * like others.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "host/text.h"

TEST(CaseHelpers, FoldAsciiLettersOnly) {
  // The counter is an int because a char could not reach 256. The two cases lie 32 apart: 'a' (97)
  // must become 'A' (65), while '[' (91), just past 'Z', stays.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = char(byte);
    const bool upper = byte >= 'A' && byte <= 'Z';
    const bool lower = byte >= 'a' && byte <= 'z';
    EXPECT_EQ(upper_char(c), lower ? char(byte - 32) : c) << byte;
    EXPECT_EQ(lower_char(c), upper ? char(byte + 32) : c) << byte;
  }
}

TEST(CaseBlindCompare, Table) {
  struct test_case {
    const char* text;
    const char* pattern;
    bool same, begins, contains;
  };
  const test_case cases[] = {
      {"KeyWord=", "keyword=", true, true, true},
      {"abc", "abcd", false, false, false},
      {"abcd", "abc", false, true, true},
      {"xABCx", "abc", false, false, true},
      {"", "", true, true, true},
      {"abc", "", false, true, true},
      {"\xC4rger", "\xE4rger", false, false, false},  // 0x80-0xFF never fold
      {"a[b", "A{B", false, false, false},            // 0x5B and 0x7B stay apart
  };
  for (const test_case& c : cases) {
    EXPECT_EQ(same_text(c.text, c.pattern), c.same) << c.text << " / " << c.pattern;
    // The same pair goes in as pointers and as views, so the two forms cannot drift apart.
    EXPECT_EQ(same_text(std::string_view(c.text), std::string_view(c.pattern)), c.same) << c.text << " / " << c.pattern;
    EXPECT_EQ(begins_with(c.text, c.pattern), c.begins) << c.text << " / " << c.pattern;
    EXPECT_EQ(contains_text(c.text, c.pattern), c.contains) << c.text << " / " << c.pattern;
  }
}

TEST(FindAfter, OffsetJustPastFirstOccurrence) {
  struct test_case {
    const char* text;
    const char* pattern;
    std::optional<std::size_t> after;
  };
  // The offset counts from the start of the text: "/search?" is 8 characters and "keyword=" 8
  // more, which gives 16. An empty pattern is found at once, at 0.
  const test_case cases[] = {
      {"/search?keyword=dos&site=x", "KeyWord=", 16},
      {"Site=a&site=b", "site=", 5},  // the first occurrence counts
      {"aaab", "aab", 4},             // a partial match does not hide a later one
      {"index", "Index=", std::nullopt},
      {"abc", "", 0},
      {"", "a", std::nullopt},
  };
  for (const test_case& c : cases) EXPECT_EQ(find_after(c.text, c.pattern), c.after) << c.text;
}

// Views compare by their length: a zero inside is a byte like any other.
TEST(CaseBlindCompare, ViewsCountEveryByte) {
  using namespace std::string_view_literals;
  EXPECT_TRUE(same_text("Con\0TENT"sv, "cON\0tent"sv));
  // The sv suffix keeps the full length; views made from plain literals would both end at "con"
  // and compare equal.
  EXPECT_FALSE(same_text("con\0a"sv, "con\0b"sv));
  EXPECT_FALSE(same_text("con"sv, "con\0"sv));
}

TEST(Trimmed, OnlyTheGivenBlanksAtEitherEnd) {
  struct test_case {
    std::string_view text;
    std::string_view blanks;
    std::string_view kept, kept_at_start;  // trimmed, trimmed_end
  };
  // The blanks form a set: with " \t\r", the front of "\r\nname\r" loses its \r and stops at the
  // \n.
  const test_case cases[] = {
      {" \t QS_WWW \r\n", " \t\r\n", "QS_WWW", " \t QS_WWW"},
      {"a b", " ", "a b", "a b"},                     // blanks inside stay
      {"\r\nname\r", " \t\r", "\nname", "\r\nname"},  // a blank not given stays
      {"   ", " ", "", ""},
      {"", " ", "", ""},
      {"x", "", "x", "x"},
  };
  for (const test_case& c : cases) {
    EXPECT_EQ(trimmed(c.text, c.blanks), c.kept) << "'" << c.text << "'";
    EXPECT_EQ(trimmed_end(c.text, c.blanks), c.kept_at_start) << "'" << c.text << "'";
  }
}

TEST(UpperText, LettersOnlyAndEveryByte) {
  using namespace std::string_view_literals;
  EXPECT_EQ(upper_text("index.htm \xE4z{}"sv), "INDEX.HTM \xE4Z{}");
  EXPECT_EQ(upper_text("a\0b"sv), "A\0B"sv);  // a zero is a byte like any other
  EXPECT_EQ(upper_text(""), "");
}
