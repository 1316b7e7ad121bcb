// The message file an installation ships: it compiles, and every option the
// programs read stands at its number with a value of its type.
#include <string>
#include <vector>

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
  EXPECT_TRUE(option_yes_no(122));  // ranked search on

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
  ASSERT_EQ(source.blocks.size(), 122u);
  for (int n = 32; n <= 121; ++n) EXPECT_EQ(option_text(n), source.blocks[n - 1].text) << n;
  std::string no_site = option_text(33);
  EXPECT_EQ(no_site.rfind("<HTML>\n", 0), 0u);
  EXPECT_NE(no_site.find("\x01N'QS_WIDATE\x01"), std::string::npos);
  close_option_file(file);
}

// Every option sits at the number the programs read it by.
TEST_F(ShippedFiles, OptionsStandAtTheirNumbers) {
  auto contents = parse_message_text(shipped("QS_WWW.MSG"), {std::string::npos, 1});
  const auto& blocks = contents.blocks;
  ASSERT_EQ(blocks.size(), 122u);
  const char* templates[] = {"NOSITE", "WRONGKE", "WWWHDR",  "WWWLIN", "WWWFTR",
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
  const typed general[] = {{3, 'B', ""},  {4, 'S', ""},        {5, 'N', "N 2 30"}, {6, 'N', "N 5 360"}, {7, 'T', ""},
                           {8, 'T', ""},  {9, 'T', ""},        {10, 'T', ""},      {11, 'S', ""},       {22, 'S', ""},
                           {23, 'S', ""}, {24, 'N', "N 1 10"}, {25, 'B', ""},      {26, 'S', ""},       {27, 'B', ""},
                           {28, 'B', ""}, {29, 'B', ""},       {31, 'T', ""},      {122, 'B', ""}};
  for (const typed& o : general) {
    const message_block& b = blocks[o.number - 1];
    EXPECT_EQ(option_type_letter(b.rest_of_line), o.type) << o.number;
    EXPECT_NE(b.rest_of_line.find(o.bounds), std::string::npos) << o.number;
  }
  EXPECT_EQ(blocks[121].name, "RANKED");
}

std::string reference(const char* name) { return std::string("\x01N'") + name + "\x01"; }

// Set 1 is the ranked page: HTML5 that a phone shows readably, every value
// of the ranked search in its place, links relative to the search page so
// that the site works under a sub-path, and the credit footer where the
// page writer puts it.
TEST_F(ShippedFiles, SetOneIsTheRankedPage) {
  auto contents = parse_message_text(shipped("QS_WWW.MSG"));
  auto text_of = [&](const std::string& name) {
    for (const message_block& b : contents.blocks)
      if (b.name == name) return b.text;
    ADD_FAILURE() << "no " << name;
    return std::string();
  };
  const std::vector<std::string> page_head = {
      "<!DOCTYPE html>\n<html lang=\"en\">\n",
      "<meta charset=\"utf-8\">",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
      "<style>",
      "<form method=\"get\" action=\"" + reference("QS_WACTION") + "\"",
      "name=\"KeyWord\" value=\"" + reference("QS_WQUERY") + "\"",
      "name=\"Look\" value=\"" + reference("QS_WLOOK") + "\""};
  const std::string site_field = "name=\"Site\" value=\"" + reference("QS_WSITEQ") + "\"";
  struct row {
    const char* name;
    bool whole_page;  // begins with the head and the search box
    bool keeps_site;  // the box searches the request's site again
    std::vector<const char*> variables;
    bool ends_the_body;
  };
  const row rows[] = {
      // An unknown site is not searched again from its own reply.
      {"NOSITE0", true, false, {"QS_WURL"}, true},
      {"WRONGKE0", true, true, {"QS_WKWSIZE"}, true},
      {"WWWHDR0", true, true, {"QS_WFIRST", "QS_WLAST", "QS_WHITS"}, false},
      {"WWWLIN0",
       false,
       false,
       {"QS_WRANK", "QS_WLINK", "QS_WHTITLE", "QS_WEXCERPT", "QS_WKSIZE", "QS_WISODATE"},
       false},
      {"WWWFTR0", false, false, {}, false},
      {"WWWEND0", false, false, {}, true},
      {"WWWHOME0", false, false, {"QS_WPREVLINK"}, false},
      {"WWWNEXT0", false, false, {"QS_WPREVLINK", "QS_WNEXTLINK"}, false},
      {"WWWNOPE0", true, true, {}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string text = text_of(r.name);
    if (r.whole_page) {
      EXPECT_EQ(text.rfind(page_head[0], 0), 0u);
      for (const std::string& part : page_head) EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(text.find(site_field) != std::string::npos, r.keeps_site);
    for (const char* variable : r.variables) EXPECT_NE(text.find(reference(variable)), std::string::npos) << variable;
    // The writer puts the credit footer in place of the first "</body>" of
    // the footer, end and no-hit texts only.
    const std::size_t body_end = text.find("</body>");
    if (r.ends_the_body) {
      EXPECT_EQ(text.substr(body_end == std::string::npos ? 0 : body_end), "</body>\n</html>\n");
    } else {
      EXPECT_EQ(body_end, std::string::npos);
    }
    for (const char* absolute : {"href=\"/", "action=\"/", "src=\"/", "http:", "https:", "//"})
      EXPECT_EQ(text.find(absolute), std::string::npos) << absolute;
    // No "%" at all: the NOSITE and WRONGKE replies are formats whose
    // arguments are the request address.
    EXPECT_EQ(text.find('%'), std::string::npos);
  }
  EXPECT_EQ(text_of("MAXHITS0"), "Max. # of Matches to Display (set 1): 10");
}

TEST_F(ShippedFiles, ModuleTitleAndLanguageCount) {
  write_file("QS_WWW.MDF", shipped("QS_WWW.MDF"));
  // The title is the module's name in its enrolment record: at most 24 characters.
  EXPECT_EQ(module_title("QS_WWW.MDF"), "Worldgroup Scoutex");
  EXPECT_EQ(shipped("MJRBBS.CFG"), "NLingo=1\r\n");
}

}  // namespace
