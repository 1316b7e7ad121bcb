// The message file an installation ships: it compiles, and every option the
// programs read stands at its number with a value of its type.
#include <string>

#include "host/message_file.h"
#include "host/module.h"
#include "host/options.h"
#include "tests/tools/tool_process.h"

namespace {

class ShippedFiles : public ToolDir {};

TEST_F(ShippedFiles, CompiledOptionsReadWithTheirTypes) {
  write_file("QS_WWW.MSG", shipped("QS_WWW.MSG"));
  ASSERT_EQ(run_tool("msgcomp", {"QS_WWW.MSG"}).exit_code, 0);
  option_file* file = open_option_file("QS_WWW.MCV");

  EXPECT_FALSE(option_yes_no(3));
  EXPECT_STREQ(option_text(4), "C:\\WGSERV\\QS_WWW");
  EXPECT_EQ(option_number(5, 2, 30), 3);
  EXPECT_EQ(option_number(6, 5, 360), 60);
  EXPECT_STREQ(option_text(7), "HTM HTML");
  std::string stop_words = option_text(8);
  for (const char* word : {" THE", " AND", " FOR", " WITH"})
    EXPECT_NE(stop_words.find(word), std::string::npos) << word;
  EXPECT_EQ(stop_words[0], ' ');
  EXPECT_STREQ(option_text(11), "/WGScoutex.htm");
  for (int n = 12; n <= 21; ++n) EXPECT_EQ(option_number(n, 5, 100), 10) << n;
  EXPECT_STREQ(option_text(22), "/Scoutex.htm");
  EXPECT_STREQ(option_text(23), "C:\\WGSERV\\QS_WWW\\GRAPHICS");
  EXPECT_EQ(option_number(24, 1, 10), 1);
  EXPECT_TRUE(option_yes_no(25));
  EXPECT_FALSE(std::string(option_text(26)).empty());
  EXPECT_FALSE(option_yes_no(27));
  EXPECT_TRUE(option_yes_no(28));
  EXPECT_TRUE(option_yes_no(29));

  std::string head = option_text_variant(31);
  EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\n", 0), 0u);
  EXPECT_NE(head.find("\nContent-Type: text/html\n"), std::string::npos);
  std::size_t length = head.find("\nContent-Length: %s\n");
  std::size_t date = head.find("\nDate: %s\n");
  ASSERT_NE(length, std::string::npos);
  ASSERT_NE(date, std::string::npos);
  EXPECT_LT(length, date);  // the length is the first argument, the date the second
  EXPECT_EQ(head.substr(head.size() - 2), "\n\n");
  EXPECT_EQ(head.find('\r'), std::string::npos);

  // Every template text, its variable references included, compiles to the
  // bytes the message file holds.
  auto source = parse_message_text(shipped("QS_WWW.MSG"));
  ASSERT_EQ(source.blocks.size(), 121u);
  for (int n = 32; n <= 121; ++n) EXPECT_EQ(option_text(n), source.blocks[n - 1].text) << n;
  std::string no_site = option_text(32);
  EXPECT_EQ(no_site.rfind("<HTML>\n", 0), 0u);
  EXPECT_NE(no_site.find("\x01N'QS_WIDATE\x01"), std::string::npos);
  close_option_file(file);
}

// Every option sits at the number the programs read it by.
TEST_F(ShippedFiles, OptionsStandAtTheirNumbers) {
  auto contents = parse_message_text(shipped("QS_WWW.MSG"), {std::string::npos, 1});
  const auto& blocks = contents.blocks;
  ASSERT_EQ(blocks.size(), 121u);
  const char* templates[] = {"NOSITE", "WRONGKE", "WWWHDR", "WWWLIN", "WWWFTR",
                             "WWWEND", "WWWHOME", "WWWNEXT", "WWWNOPE"};
  for (int digit = 0; digit < 10; ++digit) {
    EXPECT_EQ(blocks[11 + digit].name, "MAXHITS" + std::to_string(digit));
    EXPECT_EQ(option_type_letter(blocks[11 + digit].rest_of_line), 'N');
    for (int t = 0; t < 9; ++t) {
      const message_block& b = blocks[31 + 10 * t + digit];
      EXPECT_EQ(b.name, templates[t] + std::to_string(digit));
      EXPECT_EQ(option_type_letter(b.rest_of_line), 'T');
    }
  }
  struct typed {
    int number;
    char type;
    const char* bounds;
  };
  const typed general[] = {{3, 'B', ""},        {4, 'S', ""},  {5, 'N', "N 2 30"},  {6, 'N', "N 5 360"},
                           {7, 'T', ""},        {8, 'T', ""},  {9, 'T', ""},        {10, 'T', ""},
                           {11, 'S', ""},       {22, 'S', ""}, {23, 'S', ""},       {24, 'N', "N 1 10"},
                           {25, 'B', ""},       {26, 'S', ""}, {27, 'B', ""},       {28, 'B', ""},
                           {29, 'B', ""},       {31, 'T', ""}};
  for (const typed& o : general) {
    const message_block& b = blocks[o.number - 1];
    EXPECT_EQ(option_type_letter(b.rest_of_line), o.type) << o.number;
    EXPECT_NE(b.rest_of_line.find(o.bounds), std::string::npos) << o.number;
  }
}

TEST_F(ShippedFiles, ModuleTitleAndLanguageCount) {
  write_file("QS_WWW.MDF", shipped("QS_WWW.MDF"));
  // The title is the module's name in its enrolment record: at most 24 characters.
  EXPECT_EQ(module_title("QS_WWW.MDF"), "Worldgroup Scoutex");
  EXPECT_EQ(shipped("MJRBBS.CFG"), "NLingo=1\r\n");
}

}  // namespace
