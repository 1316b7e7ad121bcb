/*
 * Checks that changes to options are written into .MSG files without disturbing anything else.
 * setcnf queues a new value under an option name, and applyem rewrites the named file with the
 * queued values and then empties the queue, so the setcnf calls must come first. The results are
 * read back through the message reader, the find_option lookups or the raw bytes. All tests run in
 * a scratch directory whose MJRBBS.CFG gives the number of languages applyem needs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "host/message_file.h"
#include "tests/options/scratch.h"

namespace {

class EditTest : public ScratchDir {
 protected:
  // The base SetUp must run first, because the configuration file belongs in the scratch directory
  // it prepares. NLingo=2 allows each option its first text and one other language.
  void SetUp() override {
    ScratchDir::SetUp();
    write_file("MJRBBS.CFG", "Other=1\r\nNLingo=2\r\n");
  }
};

const std::string ref = "\x01N)QS_WTITLE\x01";

// Mixes bare LF and CR LF line ends, escaped braces and tildes, a second language, and a comma
// with no text after it, so that one rewrite meets all of them.
const std::string original =
    "Worldgroup Scoutex\n\n\n"
    "MAXHITS0 {Max. # of Matches to Display (set 1): 10} N 5 100\n\n"
    "WWWLIN0 {<LI>" +
    ref +
    "~}~~</LI>\r\nnext},{<P>deux~}</P>} T Line on Result Page\r\n\r\n"
    "WWWLIN1 {keep me},  T second set\n"
    "\n";

// The name maxhits0 finds MAXHITS0 in spite of its case. For the N option only the value behind
// the prompt changes, for the T option the whole text does, and NOBLOCK matches no block and has
// no effect.
TEST_F(EditTest, ApplyemRewritesOnlyThePendingChanges) {
  write_file("QS_WWW.MSG", original);
  setcnf("maxhits0", "37");
  setcnf("WWWLIN0", ("new } ~ text\nline " + ref).c_str());
  setcnf("NOBLOCK", "ignored");
  applyem("QS_WWW.MSG");

  // Reads with no limit on text length and with two languages, as in the configuration file.
  auto c = read_message_file("QS_WWW.MSG", {std::string::npos, 2});
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->blocks.size(), 3u);
  EXPECT_EQ(c->blocks[0].comment, "Worldgroup Scoutex");
  EXPECT_EQ(c->blocks[0].text, "Max. # of Matches to Display (set 1): 37");  // prompt stays
  EXPECT_EQ(c->blocks[0].rest_of_line, " N 5 100");
  EXPECT_EQ(c->blocks[1].text, "new } ~ text\nline " + ref);
  ASSERT_EQ(c->blocks[1].other_languages.size(), 1u);
  EXPECT_EQ(c->blocks[1].other_languages[0], "<P>deux}</P>");
  EXPECT_EQ(c->blocks[2].text, "keep me");
  ASSERT_EQ(c->blocks[2].other_languages.size(), 1u);
  // A comma with no braces after it reads as an absent translation, which differs from an empty
  // text and must survive the rewrite.
  EXPECT_EQ(c->blocks[2].other_languages[0], std::nullopt);

  std::string bytes = read_whole("QS_WWW.MSG");
  // Checks the bytes on disk: } is written as ~}, ~ as ~~ and LF as CR LF.
  EXPECT_NE(bytes.find("WWWLIN0 {new ~} ~~ text\r\nline "), std::string::npos) << bytes;
  // The source had bare LFs even outside the changed options, so the rewrite has to normalise
  // every line end in the file.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    }
  EXPECT_FALSE(std::filesystem::exists("TEMP0000.$$$"));
  EXPECT_FALSE(std::filesystem::exists("junk$$$$.jnk"));

  // A second rewrite with no changes keeps the file byte for byte.
  setcnf("NOBLOCK", "x");
  applyem("QS_WWW.MSG");
  // The first rewrite already settled escapes and line ends, so a second pass has nothing left to
  // alter.
  EXPECT_EQ(read_whole("QS_WWW.MSG"), bytes);
}

// Both files have an X. If applyem kept its queue, the change meant for A.MSG would also reach
// B.MSG, whose X must stay "b".
TEST_F(EditTest, ChangesStartAfreshAfterApplyem) {
  write_file("A.MSG", "X {a} T\n");
  write_file("B.MSG", "X {b} T\nY {b} T\n");
  setcnf("X", "changed");
  applyem("A.MSG");
  setcnf("Y", "changed");
  applyem("B.MSG");
  EXPECT_EQ(find_option_text("A.MSG", "X"), "changed");
  EXPECT_EQ(find_option_text("B.MSG", "X"), "b");
  EXPECT_EQ(find_option_text("B.MSG", "Y"), "changed");
}

TEST_F(EditTest, RewriteInAnotherDirectory) {
  std::filesystem::create_directory("sub");
  write_file("sub/SET.MSG", "MAXHITS {Max (set 7): 1} N 5 100\n");
  setcnf("MAXHITS", "55");
  applyem("sub\\SET.MSG");
  EXPECT_EQ(find_option_value("sub/SET.MSG", "maxhits"), "55");
  EXPECT_EQ(find_option_text("sub/SET.MSG", "maxhits"), "Max (set 7): 55");
  // A default-constructed directory_iterator is the end, so this counts the entries of sub: one
  // means that no temporary file stayed beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"), {}), 1);
}

TEST_F(EditTest, LookupsReadWithTheirLimits) {
  std::string long_text(20000, 'x');
  write_file("L.MSG", "BIG {" + long_text + "} T\nNUM {" + std::string(250, 'p') + " 12} N\n");
  // The 20000-character text is cut to 16383 characters rather than refused.
  EXPECT_EQ(find_option_text("L.MSG", "big")->size(), 16383u);
  // 199 characters read: the value part is what lies after the last blank
  // within them, here none, so all 199 characters of prompt.
  EXPECT_EQ(find_option_value("L.MSG", "NUM")->size(), 199u);
  EXPECT_EQ(find_option_text("L.MSG", "missing"), std::nullopt);
  EXPECT_EQ(find_option_text("NOFILE.MSG", "BIG"), std::nullopt);
}

// TEMP0000.$$$ is taken by a directory and temp0001.$$$ by a file in lower case, so names are
// compared without case and the next number is tried. What already held those names must be left
// as it was.
TEST_F(EditTest, TempNamesInUseArePassedOver) {
  write_file("QS_WWW.MSG", "X {a} T\n");
  std::filesystem::create_directory("TEMP0000.$$$");
  write_file("temp0001.$$$", "mine");
  setcnf("X", "b");
  applyem("QS_WWW.MSG");
  EXPECT_EQ(find_option_text("QS_WWW.MSG", "X"), "b");
  EXPECT_TRUE(std::filesystem::is_directory("TEMP0000.$$$"));
  EXPECT_EQ(read_whole("temp0001.$$$"), "mine");
  EXPECT_FALSE(std::filesystem::exists("TEMP0002.$$$"));
}

// Whatever a first-language text holds, a rewrite writes it so that it
// reads back the same, and leaves the other language's text alone.
TEST_F(EditTest, RandomTextsSurviveARewrite) {
  std::mt19937 random(31);
  // Holds the characters that need escaping or carry structure, and no NUL, since c_str() would
  // end the text there. The fixed seed above makes a failing round repeatable.
  const std::string alphabet = "}~]|{,\n\x01N'a ";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = std::uniform_int_distribution<int>(0, 24)(random); i > 0; --i)
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    write_file("R.MSG", "Head\r\n\r\nT1 {old},{s~}econd~~} T Text\r\n\r\nT2 {x} T\n");
    setcnf("T1", text.c_str());
    applyem("R.MSG");
    auto c = read_message_file("R.MSG", {std::string::npos, 2});
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->blocks.size(), 2u);
    // The escapes must balance: "~]" has to be written as "~~]", because the reader drops a single
    // tilde before a bracket and would return only "]".
    ASSERT_EQ(c->blocks[0].text, text);
    ASSERT_EQ(c->blocks[0].other_languages.at(0), "s}econd~");
    ASSERT_EQ(c->blocks[1].text, "x");
  }
}

// A missing file is not fatal here: applyem returns without creating it or leaving a temporary
// file.
TEST_F(EditTest, UnreadableFileIsLeftAlone) {
  setcnf("X", "y");
  applyem("NOFILE.MSG");
  EXPECT_FALSE(std::filesystem::exists("NOFILE.MSG"));
  EXPECT_FALSE(std::filesystem::exists("TEMP0000.$$$"));
}

TEST_F(EditTest, FatalStops) {
  write_file("QS_WWW.MSG", original);
  expect_fatal(
      [] {
        // All 101 changes name the same option, so repeats are counted one by one and not merged.
        for (int i = 0; i < 101; ++i) setcnf("X", "v");
      },
      "SETCNF: TOO MANY CHANGES");

  write_file("THREE.MSG", "TRI {a},{b},{c} T\n");
  expect_fatal([] { applyem("THREE.MSG"); },
               "There are more than 2 languages defined for option\nTRI in the .MSG file.");
  // The language error stops the rewrite before the source is replaced.
  EXPECT_EQ(read_whole("THREE.MSG"), "TRI {a},{b},{c} T\n");

  // Occupies every name from TEMP0000.$$$ to TEMP0099.$$$, which leaves applyem no temporary file
  // to open.
  for (int i = 0; i <= 99; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "TEMP%04d.$$$", i);
    write_file(name, "");
  }
  expect_fatal([] { applyem("QS_WWW.MSG"); }, "APPLYEM: CAN'T OPEN TEMP FILE");
  EXPECT_EQ(read_whole("QS_WWW.MSG"), original);

  // The hundred temporary names are still taken, yet the message is about the configuration, so
  // MJRBBS.CFG has to be read before a temporary file is sought.
  std::remove("MJRBBS.CFG");
  expect_fatal([] { applyem("QS_WWW.MSG"); }, "CANNOT FIND MJRBBS.CFG");
  write_file("MJRBBS.CFG", "Other=1\n");
  expect_fatal([] { applyem("QS_WWW.MSG"); }, "NO NLingo= LINE IN MJRBBS.CFG");
  // The lower-case key must still be found: the expected text complains of a bad value, not of a
  // missing line.
  write_file("MJRBBS.CFG", "nlingo=two\n");
  expect_fatal([] { applyem("QS_WWW.MSG"); }, "BAD NLingo= LINE IN MJRBBS.CFG");
}

}  // namespace
