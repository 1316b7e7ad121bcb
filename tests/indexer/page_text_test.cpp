// One chunk through the parser's text steps: normalise, title, scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/replace.h"
#include "indexer/page_text.h"

namespace {

struct parsed_text {
  std::vector<std::string> words;
  std::string excerpt;
  std::string title;  // empty: the chunk gives none
};

// Takes one chunk through the steps in an order that matters: entities are replaced before the
// title is read, and the title is read before its tags are blanked, as chunk_title needs the tags
// to find it.
parsed_text parse(const std::string& text, std::size_t minimum_length = 2) {
  // copy() writes no terminating zero, so the zero fill supplies it; this relies on the buffer
  // being larger than chunk_characters. Longer text is cut there.
  std::vector<char> buffer(chunk_buffer_size, 0);
  text.copy(buffer.data(), chunk_characters);
  normalise_chunk(buffer.data(), buffer.size());
  parsed_text parsed;
  chunk_title(buffer.data(), parsed.title);
  blank_title_tags(buffer.data(), buffer.size());
  page_excerpt excerpt;
  // The words are views, so they are copied into strings that outlive the local buffer.
  scan_chunk(buffer.data(), minimum_length, excerpt, [&](std::string_view word) { parsed.words.emplace_back(word); });
  parsed.excerpt.assign(excerpt.text, excerpt.length);
  return parsed;
}

using word_list = std::vector<std::string>;

// A word counts only once a character that can't belong to it follows, which is why most rows end
// in a blank and "the last word" loses "word". Tags split words here, so "Hel<i>lo " gives two. In
// the row of high bytes \xff separates, while \x7f, \x80 and \xfe belong to words.
TEST(PageText, WordsOfAChunk) {
  struct test_case {
    std::string text;
    std::size_t minimum;
    word_list words;
  } cases[] = {
      {"caf&eacute; au lait ", 2, {"cafe", "au", "lait"}},
      {"A &amp; B ", 2, {}},
      {"<b>Hello</b>World ", 2, {"Hello", "World"}},
      {"Hel<i>lo ", 2, {"Hel", "lo"}},
      {"x&lt;y&GT;z&NbSp;w ", 1, {"x", "y", "z", "w"}},
      {"a&copy;b ", 1, {"a", "copy", "b"}},  // unknown entities stay text
      {"ab abc abcd ", 3, {"abc", "abcd"}},
      {"snake_case tilde~word dash-word ", 2, {"snake_case", "tilde~word", "dash", "word"}},
      {"\x7f\x80\xfe\xff\xe9t\xe9 ", 2, {"\x7f\x80\xfe", "\xe9t\xe9"}},
      {"line\nbreak\rhere ", 2, {"line", "break", "here"}},
      {"the last word", 2, {"the", "last"}},  // cut off by the chunk's end
      {"<a href=\"x y\">link</a> ", 2, {"link"}},
      {"<!-- a comment -->after ", 2, {"after"}},
      {"&uguml;ber &Eacute;t&eacute; ", 2, {"uber", "ete"}},
  };
  for (const test_case& c : cases) EXPECT_EQ(parse(c.text, c.minimum).words, c.words) << c.text;
}

// Each tag leaves its '>' behind, and a replaced entity or line feed leaves a blank. Text beyond
// 320 characters is dropped.
TEST(PageText, ExcerptIsTheTextOutsideTags) {
  EXPECT_EQ(parse("<b>Hello</b>World ").excerpt, ">Hello>World ");
  EXPECT_EQ(parse("<p>a&amp;b</p>\n").excerpt, ">a b> ");
  std::string long_text(400, 'z');
  EXPECT_EQ(parse(long_text).excerpt, std::string(320, 'z'));
}

// A title needs at least three characters and is cut at 119. An end tag must be present, but it
// may stand before the start tag; the title then runs to the end of the text.
TEST(PageText, TitleRules) {
  struct test_case {
    std::string text;
    std::string title;
  } cases[] = {
      {"<html><title>Club News</title>", "Club News"},
      {"<TITLE>Hi</TITLE>", ""},  // two characters: no title
      {"<Title>Hey</tItle>", "Hey"},
      {"<title>A <b>bold</b> one</title>", "A <b>bold</b> one"},
      {"<title>no end", ""},
      {"</title>x<title>rest of it", "rest of it"},
      {"<title>" + std::string(200, 'q') + "</title>", std::string(119, 'q')},
      {"<title>a&amp;b</title>", "a b"},
  };
  for (const test_case& c : cases) EXPECT_EQ(parse(c.text).title, c.title) << c.text;
  // The title tags become blanks; the title's words are indexed like any text.
  EXPECT_EQ(parse("<title>Club News</title>").words, (word_list{"Club", "News"}));
  // Blanked tags leave " Club News "; as ordinary tags they would have left a '>' in each place.
  EXPECT_EQ(parse("<title>Club News</title>").excerpt, " Club News ");
}

TEST(PageText, FullChunkIsNotNormalised) {
  // 16,382 characters or more: entities and line feeds stay as they are.
  std::string text = "a&nbsp;b\nc ";
  // Pads with blanks to exactly 16,382, so that removing one character below crosses the limit
  // without touching a word.
  text += std::string(16382 - text.size(), ' ');
  parsed_text parsed = parse(text, 1);
  // "nbsp" is a word here because '&' and ';' separate words in text that keeps its entities.
  EXPECT_EQ(parsed.words, (word_list{"a", "nbsp", "b", "c"}));
  EXPECT_EQ(parsed.excerpt.substr(0, 11), "a&nbsp;b\nc ");
  // One character less: normalised.
  text.pop_back();
  EXPECT_EQ(parse(text, 1).words, (word_list{"a", "b", "c"}));
}

}  // namespace

namespace {

// The plain way: each row replaced with replace_first until it fails.
void normalise_by_loop(char* text, std::size_t size) {
  // A row is repeated because a replacement can complete a new match: "&&eacute;acute;" becomes
  // "&eacute;" and then "e". The loops end, as each replacement shortens the text or takes away a
  // line break.
  const char* rows[][2] = {
      {"\n", " "},       {"\r", " "},      {"&lt;", " "},     {"&gt;", " "},     {"&amp;", " "},   {"&nbsp;", " "},
      {"&quot;", " "},   {"&trade;", " "}, {"&eacute;", "e"}, {"&egrave;", "e"}, {"&eguml;", "e"}, {"&oacute;", "o"},
      {"&ograve;", "o"}, {"&oguml;", "o"}, {"&aacute;", "a"}, {"&agrave;", "a"}, {"&aguml;", "a"}, {"&iacute;", "i"},
      {"&igrave;", "i"}, {"&iguml;", "i"}, {"&uacute;", "u"}, {"&ugrave;", "u"}, {"&uguml;", "u"},
  };
  for (auto& row : rows)
    while (replace_first(text, size, row[0], row[1])) {
    }
}

void blank_titles_by_loop(char* text, std::size_t size) {
  for (const char* tag : {"<TITLE>", "</TITLE>"})
    while (replace_first(text, size, tag, " ")) {
    }
}

// Checks the two production steps against the slow loops on random text. The pieces are fragments
// of entities and tags, in mixed case, so that matches also arise across joins.
TEST(PageText, NormalisationEqualsTheReplaceLoop) {
  const char* pieces[] = {"&",      "lt;",    "AMP;", "amp;", "nbsp;", "<",  "TITLE>", "title>", "/",  "e",
                          "acute;", "ACUTE;", "a",    "g",    " ",     "\n", "\r",     "x",      "&E", "&eacute;"};
  std::uint32_t seed = 12345;
  // Updates the seed, then returns 0 to 32767 from its upper bits, as the low bits of such a
  // generator repeat after short cycles. Unsigned arithmetic makes the overflow well defined.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // One round in 50 aims at 16,370 to 16,389 characters, around the 16,382 at which normalising
    // stops; the others stay below 120.
    std::size_t target = round % 50 == 0 ? 16370 + next() % 20 : next() % 120;
    while (text.size() < target) text += pieces[next() % std::size(pieces)];
    std::vector<char> mine(chunk_buffer_size, 0), loop(chunk_buffer_size, 0);
    text.copy(mine.data(), chunk_characters);
    text.copy(loop.data(), chunk_characters);
    normalise_chunk(mine.data(), mine.size());
    blank_title_tags(mine.data(), mine.size());
    normalise_by_loop(loop.data(), loop.size());
    blank_titles_by_loop(loop.data(), loop.size());
    // ASSERT ends the test at the first difference and prints the text that caused it.
    ASSERT_STREQ(mine.data(), loop.data()) << text;
  }
}

}  // namespace
