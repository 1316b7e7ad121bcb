/*
 * Checks how the text of a .MSG file is split into option blocks. parse_message_text gives each
 * block its leading comment, name, unescaped text, other languages and rest of line, and keeps
 * what follows the last block as the tail; option_type_letter and value_part_offset then work on
 * those pieces. read_message_file does the same for a file on disk. Format errors end the process,
 * so they are provoked through expect_fatal or run_child. The last tests feed cut and random input
 * to look for crashes and hangs.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "host/message_file.h"
#include "tests/options/scratch.h"

namespace {

using ParseTest = ScratchDir;

const std::string ref = "\x01N'QS_WURL\x01";

struct text_case {
  const char* label;
  std::string source;    // what stands between the braces in the file
  std::string expected;  // the text read back
};

// A tilde makes } and ~ literal, disappears before ] and |, and stays as it is before anything
// else, so "~x ~ y" comes back unchanged.
TEST_F(ParseTest, BracedTextsUnescape) {
  const text_case cases[] = {
      {"plain", "hello", "hello"},
      {"escaped brace", "a~}b", "a}b"},
      {"escaped tilde", "a~~b", "a~b"},
      {"tilde before bracket and bar dropped", "[~]x~|y", "[]x|y"},
      {"other tilde kept", "~x ~ y", "~x ~ y"},
      {"CR LF becomes LF", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"bare LF", "one\ntwo", "one\ntwo"},
      {"variable reference kept", "<B>" + ref + "</B>", "<B>" + ref + "</B>"},
      {"opening brace inside", "a{b", "a{b"},
      {"empty", "", ""},
  };
  for (const text_case& c : cases) {
    auto contents = parse_message_text("Heading\r\n\r\nNAME {" + c.source + "} T desc\r\n");
    // Must be an ASSERT, since the lines below index blocks[0].
    ASSERT_EQ(contents.blocks.size(), 1u) << c.label;
    EXPECT_EQ(contents.blocks[0].text, c.expected) << c.label;
    EXPECT_EQ(contents.blocks[0].name, "NAME") << c.label;
  }
}

TEST_F(ParseTest, BlockStructure) {
  // Covers blank lines after a heading, blanks before a name, an omitted language, a parenthesised
  // flag and a last line without a line end.
  std::string file =
      "Worldgroup Scoutex\n\n\n"
      "MAXHITS {Max. # (set 1): 10} N 5 100\n\n"
      "comment line\r\n  WWWLIN0 {line ~} one},{second},,{third} T Line on page\r\n\r\n"
      "LOG {Log? YES} (flag) Y log it\n"
      "trailing words";
  auto c = parse_message_text(file);
  ASSERT_EQ(c.blocks.size(), 3u);

  EXPECT_EQ(c.blocks[0].comment, "Worldgroup Scoutex");
  EXPECT_EQ(c.blocks[0].name, "MAXHITS");
  EXPECT_EQ(c.blocks[0].rest_of_line, " N 5 100");
  EXPECT_EQ(option_type_letter(c.blocks[0].rest_of_line), 'N');
  EXPECT_EQ(c.blocks[0].text.substr(value_part_offset(c.blocks[0].text)), "10");

  EXPECT_EQ(c.blocks[1].comment, "comment line");
  EXPECT_EQ(c.blocks[1].name, "WWWLIN0");
  EXPECT_EQ(c.blocks[1].text, "line } one");
  // The position in other_languages is the language's position: ",{second},,{third}" gives three
  // entries, with the omitted one kept as nullopt so that "third" does not move up.
  ASSERT_EQ(c.blocks[1].other_languages.size(), 3u);
  EXPECT_EQ(c.blocks[1].other_languages[0], "second");
  EXPECT_EQ(c.blocks[1].other_languages[1], std::nullopt);
  EXPECT_EQ(c.blocks[1].other_languages[2], "third");
  EXPECT_EQ(option_type_letter(c.blocks[1].rest_of_line), 'T');

  // The rest of the line is " (flag) Y log it"; the parenthesised part is skipped to reach the
  // type letter.
  EXPECT_EQ(option_type_letter(c.blocks[2].rest_of_line), 'Y');
  EXPECT_EQ(c.tail, "trailing words");
}

// The value starts at the last word and takes the blanks after it along, so "a b  " gives "b  ". A
// text of blanks alone has no word and is returned whole.
TEST(ValuePart, FromTheLastWord) {
  struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"Max. # of Matches: 10", "10"}, {"10", "10"}, {"", ""}, {"prompt\nYES", "YES"}, {"a b  ", "b  "}, {"   ", "   "},
  };
  for (auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_EQ(text.substr(value_part_offset(text)), c.value) << c.text;
  }
  EXPECT_EQ(option_type_letter("   (x y) S desc"), 'S');
  EXPECT_EQ(option_type_letter("  "), '\0');
  // An unclosed parenthesis swallows the rest of the line, so no type letter is found.
  EXPECT_EQ(option_type_letter(" (unclosed"), '\0');
  EXPECT_TRUE(whole_text_is_value('T'));
  EXPECT_TRUE(whole_text_is_value('S'));
  // For N only the last word is the value and the words before it are the prompt, whereas T and S
  // have no prompt part.
  EXPECT_FALSE(whole_text_is_value('N'));
}

TEST_F(ParseTest, TextLimitDropsTheRest) {
  // The limit of 3 cuts only what is stored. The reader still runs on to the closing brace,
  // otherwise block B would not be found.
  auto c = parse_message_text("A {abcdef} T\nB {x} T\n", {3, 0});
  ASSERT_EQ(c.blocks.size(), 2u);
  EXPECT_EQ(c.blocks[0].text, "abc");
  EXPECT_EQ(c.blocks[1].text, "x");
}

// A name of ten characters is too long and is quoted by its first eight. In the second row "~}" is
// an escaped brace, so the text never closes.
TEST_F(ParseTest, FormatErrorsAreFatal) {
  struct {
    const char* label;
    std::string file;
    int languages;
    std::string message;
  } cases[] = {
      {"long name", "ABCDEFGHIJ {x} T\n", 0, "Option name \"ABCDEFGH...\" is too long in the .MSG file"},
      {"no closing brace", "OK {x} T\nOPEN {never closed ~}\n", 0,
       "After \"OPEN {\", we can't find a normal \"}\" in the .MSG file"},
      {"too many languages", "TWO {a},{b},{c} T\n", 2,
       "There are more than 2 languages defined for option\nTWO in the .MSG file."},
      {"missing comma", "TWO {a}{b} T\n", 2,
       "The alternate language versions of TWO in the .MSG file\nneed to be separated by commas"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The label is traced because the failure is reported from inside the shared helper, which
    // does not know the row.
    expect_fatal([&] { parse_message_text(c.file, {std::string::npos, c.languages}); }, c.message);
  }
  // Without a language count the further texts are only read, never judged.
  EXPECT_EQ(parse_message_text("TWO {a},{b},{c} T\n").blocks[0].other_languages.size(), 2u);
}

TEST_F(ParseTest, MissingFileIsNone) {
  EXPECT_FALSE(read_message_file("NOFILE.MSG").has_value());
  write_file("HERE.MSG", "A {1} N\n");
  // The lower-case name finds HERE.MSG, and a missing file gives an empty result instead of a
  // fatal stop.
  auto c = read_message_file("here.msg");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->blocks.size(), 1u);
}

}  // namespace

namespace {

// Any cut of a message file either parses or stops with a format error;
// never a crash or a memory fault.
TEST_F(ParseTest, CutFilesParseOrStopCleanly) {
  const std::string file = "Head\r\nA {x~}y~~z~]} N 1 2\r\n\r\nB {t},{u},{v} (p) T d\r\nC {} S\n";
  for (std::size_t cut = 0; cut <= file.size(); cut += 2) {
    // Each cut is parsed in a child process because a format error ends the process. Exit code 90
    // is that orderly stop and 0 a complete parse.
    child_result r = run_child([&] { parse_message_text(file.substr(0, cut), {8, 3}); });
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 90) << cut << ": " << r.err;
  }
}

}  // namespace

namespace {

// Random files made of the bytes that carry the structure: each parses or
// stops with one of the reader's own texts, and never hangs or faults.
TEST_F(ParseTest, RandomFilesParseOrStopWithAFormatText) {
  // Pairs such as "~}" and ",{" are pieces of their own so that escapes and further languages turn
  // up often, and the ten-character name provokes the length error.
  const std::string pieces[] = {"{", "}", "~", ",",    " ", "\r\n", "\n", "NAME", "ABCDEFGHIJ",
                                "T", "(", ")", "\x01", "x", "~}",   ",{", "\x1a"};
  const char* const texts[] = {"Option name \"", "After \"", "There are more than ",
                               "The alternate language versions of "};
  std::mt19937 random(7);
  for (int round = 0; round < 150; ++round) {
    std::string file;
    for (int i = std::uniform_int_distribution<int>(0, 40)(random); i > 0; --i)
      file += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    // Cycles through 0, 1 and 2, so files are parsed both with and without a check on the number
    // of languages.
    const int languages = round % 3;
    child_result r = run_child([&] {
      message_contents c = parse_message_text(file, {5, languages});
      for (const message_block& block : c.blocks) {
        // Exit code 1 tells a broken limit from a format stop, which ends with 90. The limits are
        // 8 characters for a name and the 5 passed above for a text.
        if (block.name.size() > 8 || block.text.size() > 5) std::_Exit(1);
        // Both results are ignored: the calls are there only to run these functions over random
        // pieces.
        option_type_letter(block.rest_of_line);
        value_part_offset(block.text);
      }
    });
    bool known_text = false;
    // Standard error must begin with one of the reader's own messages, so a stop with code 90 for
    // some other reason fails the test.
    for (const char* text : texts) known_text = known_text || r.err.rfind(text, 0) == 0;
    EXPECT_TRUE(r.exit_code == 0 || (r.exit_code == 90 && known_text))
        << testing::PrintToString(file) << " -> " << r.exit_code << " " << r.err;
  }
}

}  // namespace
