#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/replace.h"
#include "host/text.h"

namespace {

// A text in a buffer of exactly `size` bytes, so that AddressSanitizer
// catches any write past the room the caller gave.
struct text_buffer {
  std::vector<char> bytes;
  text_buffer(const std::string& text, std::size_t size) : bytes(size, '\0') {
    std::copy(text.begin(), text.end(), bytes.begin());
  }
  char* data() { return bytes.data(); }
  std::string text() const { return bytes.data(); }
};

// What every caller did before replace_all: call replace_first until false.
std::size_t replace_loop(char* text, std::size_t size, const char* old_text, const char* new_text) {
  std::size_t count = 0;
  while (replace_first(text, size, old_text, new_text)) ++count;
  return count;
}

// How a search URL's escapes are decoded, row by row in this order.
const char* const escapes[][2] = {
    {"%22", ""},  {"%23", "#"}, {"%24", "$"}, {"%25", "%"}, {"%26", "&"}, {"%27", "'"}, {"%28", "("},
    {"%29", ")"}, {"%2A", "*"}, {"%2B", "+"}, {"%2C", ","}, {"%2D", "-"}, {"%2E", "."}, {"%2F", "/"},
    {"%3A", ":"}, {"%3B", ";"}, {"%3C", "<"}, {"%3D", "="}, {"%3E", ">"}, {"%3F", "?"}, {"%40", "@"},
};

std::string decode(const std::string& url, bool with_loop) {
  text_buffer buffer(url, url.size() + 1);
  for (const auto& row : escapes) {
    if (with_loop) {
      replace_loop(buffer.data(), url.size() + 1, row[0], row[1]);
    } else {
      replace_all(buffer.data(), url.size() + 1, row[0], row[1]);
    }
  }
  return buffer.text();
}

}  // namespace

TEST(ReplaceFirst, Table) {
  struct test_case {
    std::string text;
    const char* old_text;
    const char* new_text;
    bool replaced;
    std::string result;
  };
  const test_case cases[] = {
      {"a&AMP;b&amp;c", "&amp;", " ", true, "a b&amp;c"},  // first one only, any case
      {"caf&Eacute;", "&eacute;", "e", true, "cafe"},
      {"<title>x</TITLE>", "</title>", " ", true, "<title>x "},
      {"abc", "abd", "x", false, "abc"},
      {"ab", "abc", "x", false, "ab"},
      {"abc", "", "x", false, "abc"},  // an empty pattern never matches
      {"[%%qs_witime%%]!", "[%%QS_WITIME%%]", "12:00", true, "12:00!"},
      {"\xC4x", "\xE4x", "y", false, "\xC4x"},
  };
  for (const test_case& c : cases) {
    text_buffer buffer(c.text, c.text.size() + 20);
    EXPECT_EQ(replace_first(buffer.data(), c.old_text, c.new_text), c.replaced) << c.text;
    EXPECT_EQ(buffer.text(), c.result) << c.text;
  }
}

TEST(ReplaceFirst, LongTextsAreLeftAlone) {
  struct test_case {
    std::size_t length;
    bool replaced;
  };
  for (const test_case c : {test_case{16381, true}, test_case{16382, false}, test_case{16383, false}}) {
    const std::string text = "&nbsp;" + std::string(c.length - 6, 'x');
    text_buffer buffer(text, text.size() + 1);
    EXPECT_EQ(replace_first(buffer.data(), "&NBSP;", " "), c.replaced) << c.length;
    EXPECT_EQ(buffer.text(), c.replaced ? " " + text.substr(6) : text) << c.length;

    text_buffer all(text, text.size() + 1);
    EXPECT_EQ(replace_all(all.data(), text.size() + 1, "&NBSP;", " "), c.replaced ? 1u : 0u);
    EXPECT_EQ(all.text(), buffer.text());
  }
}

TEST(ReplaceFirst, SizedFormNeverWritesPastItsBuffer) {
  struct test_case {
    std::size_t size;
    bool replaced;
  };
  // "</body>" (7) becomes 12 characters: "x</body>" grows from 8 to 13.
  for (const test_case c : {test_case{9, false}, test_case{13, false}, test_case{14, true}}) {
    text_buffer buffer("x</body>", c.size);
    EXPECT_EQ(replace_first(buffer.data(), c.size, "</BODY>", "<p></p>\n</b>"), c.replaced) << c.size;
    EXPECT_EQ(buffer.text(), c.replaced ? "x<p></p>\n</b>" : "x</body>") << c.size;
  }
}

TEST(ReplaceAll, UrlEscapesDecodeInTableOrder) {
  struct test_case {
    std::string url, decoded;
  };
  const test_case cases[] = {
      {"KeyWord=%2525", "KeyWord=%"},    // decoded again from the start
      {"KeyWord=%2522", "KeyWord=%22"},  // %22 went before %25 made it
      {"%252525&x=%2f%2F", "%&x=//"},
      {"KeyWord=a%20b", "KeyWord=a%20b"},  // not in the table
      {"%2%22B", "+"},                     // %22 goes first and makes a %2B
      {"%2%2522", "%2%22"},                // the %22 that %25 makes stays
      {"%3c%3E%40%25%", "<>@%%"},
  };
  for (const test_case& c : cases) {
    EXPECT_EQ(decode(c.url, false), c.decoded) << c.url;
    EXPECT_EQ(decode(c.url, true), c.decoded) << c.url;
  }
}

TEST(ReplaceAll, MatchesMadeByAReplacementAreReplaced) {
  struct test_case {
    std::string text;
    const char* old_text;
    const char* new_text;
    std::size_t count;
    std::string result;
  };
  const test_case cases[] = {
      {"aab", "ab", "b", 2, "b"},                                        // the new match begins before the old one
      {"aabb", "ab", "ba", 4, "bbaa"},                                   // equal lengths shuffle left
      {"xaAy", "a", "", 2, "xy"},      {"abab", "AB", "Ab", 1, "Abab"},  // replacing a text by itself stops at once
      {"none", "x", "y", 0, "none"},
  };
  for (const test_case& c : cases) {
    text_buffer buffer(c.text, 64);
    EXPECT_EQ(replace_all(buffer.data(), 64, c.old_text, c.new_text), c.count) << c.text;
    EXPECT_EQ(buffer.text(), c.result) << c.text;
  }
}

TEST(ReplaceAll, GrowthStopsAtTheLengthLimit) {
  // Each replacement adds one character; the loop stops once the text holds
  // 16,382 characters, leaving the match it found in place.
  const std::string text = std::string(16370, '.') + "aaaaaaaa";
  for (const char* new_text : {"bb", "ab"}) {
    text_buffer reference(text, 20000), buffer(text, 20000);
    const std::size_t loop_count = replace_loop(reference.data(), 20000, "a", new_text);
    EXPECT_EQ(replace_all(buffer.data(), 20000, "a", new_text), loop_count) << new_text;
    EXPECT_EQ(buffer.text(), reference.text()) << new_text;
    EXPECT_EQ(buffer.text().size(), 16382u) << new_text;
  }
}

// The one-pass replace must leave every text exactly as the loop does: mixed
// case over a few letters so that matches overlap and chain, patterns that
// shrink, keep or grow the text, texts near the length limit and buffers
// that run out of room.
TEST(ReplaceAll, SameAsTheLoopOnRandomTexts) {
  std::mt19937 random(20240611);
  auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  const std::string letters = "abAB%2";
  for (int round = 0; round < 4000; ++round) {
    const std::string alphabet = letters.substr(pick(0, 3), pick(2, 3));
    auto word = [&](std::size_t length) {
      std::string w;
      for (std::size_t i = 0; i < length; ++i) w += alphabet[pick(0, alphabet.size() - 1)];
      return w;
    };
    const std::string old_text = word(pick(1, 4));
    const std::string new_text = word(pick(0, 5));
    if (same_text(old_text.c_str(), new_text.c_str())) continue;  // the loop never ends
    const bool near_limit = round % 10 == 0;
    std::string text = word(pick(0, 40));
    if (near_limit) text = std::string(replace_limit - pick(0, 30), '.') + text;
    // A growing text is stopped by the limit or by the room in its buffer.
    const bool grows = new_text.size() > old_text.size();
    const std::size_t size = text.size() + 1 + (grows && !near_limit ? pick(0, 60) : 20000);

    text_buffer reference(text, size), buffer(text, size);
    const std::size_t loop_count = replace_loop(reference.data(), size, old_text.c_str(), new_text.c_str());
    const std::size_t count = replace_all(buffer.data(), size, old_text.c_str(), new_text.c_str());
    ASSERT_EQ(buffer.text(), reference.text()) << "text " << text.substr(text.size() > 50 ? text.size() - 50 : 0)
                                               << " old " << old_text << " new " << new_text << " size " << size;
    ASSERT_EQ(count, loop_count);
  }
}
