// The template set tool run as the sysop runs it, on copies of the shipped
// message file and on small bad files.
#include <fcntl.h>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "host/message_file.h"
#include "tests/tools/tool_process.h"

namespace {

// MAXHITS must stay first: it is the one numeric option, a prompt with a number after it, so the
// loops below handle index 0 apart and run from 1 to 9 over the plain text options. In the message
// file each name carries one digit, the set number less one, so set 1 owns MAXHITS0 and set 10
// owns MAXHITS9.
const char* const set_names[] = {"MAXHITS", "NOSITE", "WRONGKE", "WWWHDR",  "WWWLIN",
                                 "WWWFTR",  "WWWEND", "WWWHOME", "WWWNEXT", "WWWNOPE"};

std::string text_of(const std::string& file, const std::string& name) {
  auto text = find_option_text(file.c_str(), name.c_str());
  return text ? *text : "<none>";
}

// The digit must be 0 to 9, one less than the set number the tool takes: with_digit("WWWHDR", 9)
// is "WWWHDR9", the header of set 10.
std::string with_digit(const char* name, int digit) { return name + std::to_string(digit); }

// Both files are needed, because the tool stops with "CANNOT FIND MJRBBS.CFG" when the
// configuration is not there. Calling this again puts the message file back to its shipped bytes,
// which the row loops rely on.
void install_shipped_files() {
  write_file("QS_WWW.MSG", shipped("QS_WWW.MSG"));
  write_file("MJRBBS.CFG", shipped("MJRBBS.CFG"));
}

// Every option of every set gets a recognisable value, so a command that
// touches the wrong set shows.
void mark_every_set() {
  // Ten sets of ten options queue exactly 100 changes, the most that may wait at once; one more
  // setcnf before applyem is fatal, as a later test shows. MAXHITS gets 60 to 69 by digit, which
  // stays inside its range of 5 to 100.
  for (int digit = 0; digit < 10; ++digit) {
    setcnf(with_digit("MAXHITS", digit).c_str(), std::to_string(60 + digit).c_str());
    for (int i = 1; i < 10; ++i)
      setcnf(with_digit(set_names[i], digit).c_str(), ("old " + with_digit(set_names[i], digit)).c_str());
  }
  // The setcnf calls only queue their values; this call writes them into the file. It must come
  // before the tool runs or the file is read back.
  applyem("QS_WWW.MSG");
}

// The blocks of a file other than those of one set, as they read.
std::vector<std::string> blocks_outside_set(const std::string& file, int digit) {
  // The result keeps file order and every field of a block, so comparing two of these lists also
  // shows a block that was moved, dropped, added or given another comment.
  std::vector<std::string> out;
  auto contents = read_message_file(file.c_str(), {std::string::npos, 0});
  for (const message_block& b : contents->blocks) {
    bool in_set = false;
    for (const char* name : set_names) in_set = in_set || b.name == with_digit(name, digit);
    if (in_set) continue;
    std::string all = b.comment + "|" + b.name + "|" + b.text + "|" + b.rest_of_line;
    // A language given without braces has no value and is written as "<bare>", which keeps it
    // distinct from an empty text.
    for (const auto& other : b.other_languages) all.append("|").append(other.value_or("<bare>"));
    out.push_back(all);
  }
  return out;
}

const std::string out_of_range = "\nSet Number out of range (1 <> 10)\n";
const std::string no_module_file = "\nCan't find QS_WWW.MSG\n";
const std::string no_other_file = "\nCan't find missing.msg\n";

class Msgsets : public ToolDir {};

TEST_F(Msgsets, ClearResetsExactlyTheNamedSet) {
  // Set 2 of the shipped file holds the defaults (set 1 is the ranked page).
  write_file("defaults.msg", shipped("QS_WWW.MSG"));
  struct row {
    std::vector<std::string> args;
    int digit;
  };
  // The command word is matched without regard to case, and the number is read from the front of
  // its argument: "  +7" counts as 7 and so digit 6, "2nd" as 2 and so digit 1.
  const row rows[] = {
      {{"Clear", "1"}, 0}, {{"Clear", "10"}, 9}, {{"clear", "4"}, 3}, {{"CLEAR", "  +7"}, 6}, {{"cLeAr", "2nd"}, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0] + " " + r.args[1]);
    install_shipped_files();
    mark_every_set();
    // Taken after the marking, so that the other nine sets hold their own "old ..." texts and a
    // stray write to one of them cannot pass unseen.
    auto before = blocks_outside_set("QS_WWW.MSG", r.digit);
    tool_result run = run_tool("msgsets", r.args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output.find(out_of_range), std::string::npos);
    // find_option_value yields just the number behind the prompt, while text_of yields prompt and
    // number together; the two checks tell a wrong value from a damaged prompt.
    EXPECT_EQ(*find_option_value("QS_WWW.MSG", with_digit("MAXHITS", r.digit).c_str()), "10");
    // The prompt before the value stays the file's own.
    EXPECT_EQ(text_of("QS_WWW.MSG", with_digit("MAXHITS", r.digit)),
              "Max. # of Matches to Display (set " + std::to_string(r.digit + 1) + "): 10");
    for (int i = 1; i < 10; ++i)
      EXPECT_EQ(text_of("QS_WWW.MSG", with_digit(set_names[i], r.digit)),
                text_of("defaults.msg", with_digit(set_names[i], 1)))
          << set_names[i];
    EXPECT_EQ(blocks_outside_set("QS_WWW.MSG", r.digit), before);
  }
}

TEST_F(Msgsets, DefaultTemplatesHoldStoredVariableReferences) {
  install_shipped_files();
  // Marking first means that the texts expected below can come only from Clear. Set 3 has digit 2,
  // hence WWWLIN2 and its neighbours.
  mark_every_set();
  ASSERT_EQ(run_tool("msgsets", {"Clear", "3"}).exit_code, 0);
  EXPECT_EQ(text_of("QS_WWW.MSG", "WWWLIN2"), "<LI><A HREF=\"\x01N'QS_WFURL\x01\"><B> \x01N)QS_WTITLE\x01</B></A>\n");
  EXPECT_EQ(text_of("QS_WWW.MSG", "WWWFTR2"), "\n<HR>\n");
  EXPECT_EQ(text_of("QS_WWW.MSG", "WWWEND2"), "\n<HR>\n</FORM>\n</BODY>\n</HTML>\n");
  std::string next = text_of("QS_WWW.MSG", "WWWNEXT2");
  EXPECT_NE(next.find("[<A HREF=\"\x01N+QS_WURLNEXT\x01\">\n<B> MORE LINKS </B></A> |\n"), std::string::npos);
  EXPECT_NE(next.find("\x01N+ZQ_WDEFPAG\x01"), std::string::npos);
}

// Clear on sets 2 to 10 of a copy gives the shipped file back byte for
// byte: they are the defaults, in the form the rewrite produces. Set 1 is
// the ranked page.
TEST_F(Msgsets, ShippedFileHoldsTheDefaultsOfSetsTwoToTen) {
  install_shipped_files();
  // Nine runs rewrite the same copy one after another, so a byte that changed in any of these
  // rewrites, inside a set or outside it, would show in the single comparison at the end.
  for (int set = 2; set <= 10; ++set) ASSERT_EQ(run_tool("msgsets", {"Clear", std::to_string(set)}).exit_code, 0);
  EXPECT_EQ(read_whole("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
}

TEST_F(Msgsets, WrongCommandLinesChangeNothing) {
  struct row {
    std::vector<std::string> args;
    std::string message;
    // Rows that leave this out keep the message file in place; false has it removed before the
    // run.
    bool module_file = true;
  };
  const std::string usage =
      "\nUsage:\n          msgsets <Import|Export> <otherfile> <Set Number>\n"
      "          msgsets Clear <Set Number>\n"
      "Examples:\n          msgsets Import mystuff.msg 1\n"
      "          msgsets Export mystuff.msg 7\n"
      "          msgsets Clear 4\n";
  // The rows fix the order of the checks: command line form, then the module's file, then the file
  // to import, then the set number. Import and Export with the number left out still have a valid
  // form and fail as out of range, whereas Clear alone gets the usage text.
  const row rows[] = {
      {{}, usage},
      {{"Clear"}, usage},
      {{"Delete", "1"}, usage},
      {{"Import", "other.msg", "1", "extra"}, usage},
      {{"Clear", "0"}, out_of_range},
      {{"Clear", "11"}, out_of_range},
      {{"Clear", "-3"}, out_of_range},
      {{"Clear", "four"}, out_of_range},
      {{"Import", "other.msg", "0"}, out_of_range},
      {{"import", "other.msg", "11"}, out_of_range},
      {{"Export", "new.msg", "0"}, out_of_range},
      {{"EXPORT", "new.msg", "11"}, out_of_range},
      {{"Import", "other.msg"}, out_of_range},
      {{"Export", "new.msg"}, out_of_range},
      {{"Export", "new.msg", "x"}, out_of_range},
      {{"Import", "missing.msg", "1"}, no_other_file},
      // The first failing check speaks, and only it.
      {{"Import", "missing.msg", "0"}, no_other_file},
      {{"Import", "missing.msg", "0"}, no_module_file, false},
      {{"Delete", "missing.msg", "0"}, usage, false},
  };
  const std::string messages[] = {usage, no_module_file, no_other_file, out_of_range};
  for (const row& r : rows) {
    SCOPED_TRACE(r.args.empty() ? "(none)" : r.args[0] + " " + std::to_string(r.args.size()));
    start_afresh();
    install_shipped_files();
    if (!r.module_file) std::filesystem::remove("QS_WWW.MSG");
    // Import rows need this file to exist, or they would stop at the missing file and never reach
    // the check of the set number.
    write_file("other.msg", "MAXHITS {x: 20} N 5 100\r\n\r\n");
    tool_result run = run_tool("msgsets", r.args);
    // A wrong command line is a usage error; a missing file a stop of its own.
    const bool usage_error = r.message == usage || r.message == out_of_range;
    EXPECT_EQ(run.exit_code, usage_error ? 2 : 1);
    EXPECT_NE(run.output.find("Scoutex HTML Set Handler V1.00"), std::string::npos);
    // All four messages are looked for in each row, and only the row's own may appear, which
    // proves that the tool stops at the first failing check.
    for (const std::string& message : messages)
      EXPECT_EQ(run.output.find(message) != std::string::npos, message == r.message) << message << " in:\n"
                                                                                     << run.output;
    // read_whole gives an empty string for a file that is not there, so a removed message file
    // compares equal to "" and the next line confirms that it was not created again.
    EXPECT_EQ(read_whole("QS_WWW.MSG"), r.module_file ? shipped("QS_WWW.MSG") : "");
    EXPECT_EQ(exists("QS_WWW.MSG"), r.module_file);
    EXPECT_FALSE(exists("new.msg"));
  }
}

// Only an ordinary file of that name is the module's message file.
TEST_F(Msgsets, MissingModuleFileIsReported) {
  for (bool directory_of_that_name : {false, true}) {
    SCOPED_TRACE(directory_of_that_name ? "directory" : "nothing");
    start_afresh();
    write_file("MJRBBS.CFG", shipped("MJRBBS.CFG"));
    if (directory_of_that_name) std::filesystem::create_directory("QS_WWW.MSG");
    tool_result run = run_tool("msgsets", {"Clear", "1"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(no_module_file), std::string::npos);
    EXPECT_EQ(exists("QS_WWW.MSG"), directory_of_that_name);
    // The missing file must be noticed before the rewrite begins, so no temporary copy may have
    // been made.
    EXPECT_FALSE(exists("TEMP0000.$$$"));
  }
}

// Texts are in their stored form, where a tilde escapes the character after it: "~}" reads as "}"
// and "~~" as "~". Option names carry no digit, and the "(set 2)" in the descriptions has no say
// in where the options go, since the rows import this file into sets 1, 3 and 10.
const char* const exported_file =
    "Worldgroup Scoutex\n\n\n"
    "MAXHITS {Max. # of Matches to Display (set 2): 42} N 5 100\n\n"
    "NOSITE {no site ~} here} T No Such Site             (set 2)\n\n"
    "WRONGKE {wrong\nkey} T Wrong Key                (set 2)\n\n"
    "WWWHDR {header} T Header of Result Page    (set 2)\n\n"
    "WWWLIN {line \x01N'QS_WFURL\x01} T Line on Result Page      (set 2)\n\n"
    "WWWFTR {footer ~~} T End of Result List       (set 2)\n\n"
    "WWWEND {end} T End of Result Page       (set 2)\n\n"
    "WWWHOME {home} T Home Button 4 Last Page  (set 2)\n\n"
    "WWWNEXT {next} T Next Page Button         (set 2)\n\n"
    "WWWNOPE {nope} T No Hits page             (set 2)\n\n";

TEST_F(Msgsets, ImportCopiesTheTenOptionsIntoTheSet) {
  struct row {
    std::vector<std::string> args;
    int digit;
  };
  const row rows[] = {
      {{"Import", "mystuff.msg", "1"}, 0},
      {{"IMPORT", "mystuff.msg", "3"}, 2},
      {{"iMpOrT", "mystuff.msg", "10"}, 9},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0] + " " + r.args[2]);
    install_shipped_files();
    mark_every_set();
    write_file("mystuff.msg", exported_file);
    auto before = blocks_outside_set("QS_WWW.MSG", r.digit);
    ASSERT_EQ(run_tool("msgsets", r.args).exit_code, 0);
    // The value comes from the other file, the prompt stays the set's own.
    EXPECT_EQ(text_of("QS_WWW.MSG", with_digit("MAXHITS", r.digit)),
              "Max. # of Matches to Display (set " + std::to_string(r.digit + 1) + "): 42");
    // These are the texts after unescaping, so "no site ~} here" in the file is expected as "no
    // site } here", and "footer ~~" as "footer ~".
    const std::pair<const char*, const char*> texts[] = {
        {"NOSITE", "no site } here"}, {"WRONGKE", "wrong\nkey"},
        {"WWWHDR", "header"},         {"WWWLIN", "line \x01N'QS_WFURL\x01"},
        {"WWWFTR", "footer ~"},       {"WWWEND", "end"},
        {"WWWHOME", "home"},          {"WWWNEXT", "next"},
        {"WWWNOPE", "nope"}};
    for (const auto& [name, text] : texts) EXPECT_EQ(text_of("QS_WWW.MSG", with_digit(name, r.digit)), text) << name;
    EXPECT_EQ(blocks_outside_set("QS_WWW.MSG", r.digit), before);
  }
}

// The exported file of a marked set, as the rewrite leaves it: the heading,
// then each option under its base name with the set's value and the
// description of its kind, the set number in place.
std::string exported_marked_set(int set) {
  const std::pair<const char*, const char*> lines[] = {
      {"NOSITE", " T No Such Site             (set %d)"},  {"WRONGKE", " T Wrong Key                (set %d)"},
      {"WWWHDR", " T Header of Result Page    (set %d)"},  {"WWWLIN", " T Line on Result Page      (set %d)"},
      {"WWWFTR", " T End of Result List       (set %d)"},  {"WWWEND", " T End of Result Page       (set %d)"},
      {"WWWHOME", " T Home Button 4 Last Page  (set %d)"}, {"WWWNEXT", " T Next Page Button         (set %d)"},
      {"WWWNOPE", " T No Hits page             (set %d)"}};
  // Takes its text by value because replace changes it in place. The text must contain "%d";
  // without it find returns npos and replace throws.
  auto numbered = [set](std::string text) { return text.replace(text.find("%d"), 2, std::to_string(set)); };
  // The values repeat what mark_every_set wrote. For set 7 the digit is 6, so the number is 60 + 7
  // - 1 = 66 and the first text is "old NOSITE6", while the descriptions say "(set 7)".
  std::string out = "Worldgroup Scoutex\r\n" + numbered("MAXHITS {Max. # of Matches to Display (set %d): ") +
                    std::to_string(60 + set - 1) + "} N 5 100\r\n\r\n";
  for (const auto& [name, rest] : lines)
    out += std::string(name) + " {old " + with_digit(name, set - 1) + "}" + numbered(rest) + "\r\n\r\n";
  return out;
}

TEST_F(Msgsets, ExportWritesTheSetUnderBaseNames) {
  struct row {
    std::string command;
    int set;
  };
  const row rows[] = {{"Export", 7}, {"EXPORT", 1}, {"eXpOrT", 10}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.command + " " + std::to_string(r.set));
    install_shipped_files();
    mark_every_set();
    // An existing target shows that Export replaces the file rather than adding to it; none of the
    // old line may remain in the comparison below.
    write_file("mine.msg", "an older file of that name\r\n");
    const std::string module_file = read_whole("QS_WWW.MSG");
    const std::vector<std::string> args = {r.command, "mine.msg", std::to_string(r.set)};
    ASSERT_EQ(run_tool("msgsets", args).exit_code, 0);
    const std::string first = read_whole("mine.msg");
    EXPECT_EQ(first, exported_marked_set(r.set));
    EXPECT_EQ(read_whole("QS_WWW.MSG"), module_file);

    // A second export over the first one's output must give the same bytes, so neither the
    // target's earlier contents nor the run before leaves a trace.
    ASSERT_EQ(run_tool("msgsets", args).exit_code, 0);
    EXPECT_EQ(read_whole("mine.msg"), first);
  }
}

TEST_F(Msgsets, ExportThenImportKeepsBracesAndTildes) {
  install_shipped_files();
  // Mixes single and double tildes, tildes before other characters, an escaped-looking brace and a
  // final tilde. The text is given unescaped; the escaping happens on the way into the file. The
  // lone "}" and "~" below are the shortest such cases.
  const std::string tricky = "a}b~c~~d~}e\nline ~] and ~| end~";
  setcnf("MAXHITS1", "77");
  setcnf("NOSITE1", tricky.c_str());
  setcnf("WWWLIN1", "}");
  setcnf("WWWFTR1", "~");
  applyem("QS_WWW.MSG");
  // Checked before the round trip, because the later comparison sets digit 4 against digit 1 and
  // would also pass if both held the same damaged text.
  ASSERT_EQ(text_of("QS_WWW.MSG", "NOSITE1"), tricky);
  auto before = blocks_outside_set("QS_WWW.MSG", 4);

  ASSERT_EQ(run_tool("msgsets", {"Export", "round.msg", "2"}).exit_code, 0);
  ASSERT_EQ(run_tool("msgsets", {"Import", "round.msg", "5"}).exit_code, 0);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(text_of("QS_WWW.MSG", with_digit(set_names[i], 4)), text_of("QS_WWW.MSG", with_digit(set_names[i], 1)))
        << set_names[i];
  // 77 was set for digit 1 (set 2) alone, so finding it at digit 4 (set 5) shows that the number
  // made the trip through the exported file.
  EXPECT_EQ(*find_option_value("QS_WWW.MSG", "MAXHITS4"), "77");
  EXPECT_EQ(blocks_outside_set("QS_WWW.MSG", 4), before);
}

TEST_F(Msgsets, ExportTargetThatCannotBeMadeLeavesEverythingAlone) {
  // The first target lies in a directory that does not exist, and the tool must not create it. The
  // other two name the module's own message file in either case, which Export refuses so that it
  // cannot overwrite its source.
  for (const char* target : {"nodir/out.msg", "qs_www.msg", "QS_WWW.MSG"}) {
    SCOPED_TRACE(target);
    install_shipped_files();
    tool_result run = run_tool("msgsets", {"Export", target, "1"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("Cannot open output file.\nPress any key"), std::string::npos);
    EXPECT_EQ(read_whole("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
    EXPECT_FALSE(exists("nodir"));
  }
}

// A Linux path is taken where a mapped drive holds it, and refused with the
// forms to use where none does.
TEST_F(Msgsets, LinuxPathsAreTakenOnAMappedDriveOrRefused) {
  install_shipped_files();
  std::filesystem::create_directory(dir_ / "sub");
  // Maps drive C to the test directory, which puts the absolute path of sub/out.msg on a drive;
  // the second path lies under no mapped directory.
  setenv("DOS_DRIVES", ("C=" + dir_.string()).c_str(), 1);
  const std::string inside = (dir_ / "sub" / "out.msg").string();
  const tool_result taken = run_tool("msgsets", {"Export", inside, "2"});
  const tool_result refused = run_tool("msgsets", {"Export", "/no-such-qs-dir/out.msg", "2"});
  // Removed as soon as both runs are done, since the variable belongs to the whole test process
  // and would carry over into later tests.
  unsetenv("DOS_DRIVES");
  EXPECT_EQ(taken.exit_code, 0) << taken.output;
  EXPECT_TRUE(exists(inside));
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.output.find("/no-such-qs-dir/out.msg is on no DOS drive"), std::string::npos) << refused.output;
  EXPECT_EQ(read_whole("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
}

TEST_F(Msgsets, FurtherLanguagesAndOtherBlocksSurviveARewrite) {
  struct row {
    std::vector<std::string> args;
    std::string max_hits;  // first-language texts of set 1 afterwards
    std::string no_site_begins;
    std::string wrong_key_begins;
  };
  // Both commands change only the first language. The prompt "Hits: " stays and the number behind
  // it becomes 10 or 33, while "Treffer: 30" must come through untouched.
  const row rows[] = {
      {{"Clear", "1"}, "Hits: 10", "<HTML>\n", "<HTML>\n"},
      {{"Import", "two.msg", "1"}, "Hits: 33", "imported", "also imported"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    start_afresh();
    write_file("MJRBBS.CFG", "Title=x\r\nNLingo=2\r\n");
    write_file("two.msg",
               "MAXHITS {x: 33} N 5 100\r\n\r\nNOSITE {imported} T t\r\n\r\n"
               "WRONGKE {also imported} T t\r\n\r\n");
    // Set 1 has just three of its ten options here, and WRONGKE0 has a second language that is
    // only a comma with nothing behind it. NOSITE3 belongs to set 4 and must stay as it is.
    write_file("QS_WWW.MSG",
               "Heading\r\nGENERAL {general},{allgemein} S a string\r\n\r\n"
               "MAXHITS0 {Hits: 20},{Treffer: 30} N 5 100\r\n\r\n"
               "NOSITE0 {first},{zweite} T text\r\n\r\n"
               "WRONGKE0 {bare}, T text\r\n\r\n"
               "NOSITE3 {set four},{satz vier} T text\r\n\r\n");
    ASSERT_EQ(run_tool("msgsets", r.args).exit_code, 0);
    auto contents = read_message_file("QS_WWW.MSG", {std::string::npos, 2});
    // Still five blocks: options of the set that the file lacks are passed over, not added.
    ASSERT_EQ(contents->blocks.size(), 5u);
    const auto& b = contents->blocks;
    EXPECT_EQ(b[0].comment, "Heading");
    EXPECT_EQ(b[0].text, "general");
    EXPECT_EQ(b[0].other_languages[0], "allgemein");
    EXPECT_EQ(b[1].text, r.max_hits);
    EXPECT_EQ(b[1].other_languages[0], "Treffer: 30");
    EXPECT_EQ(b[2].text.rfind(r.no_site_begins, 0), 0u);
    EXPECT_EQ(b[2].other_languages[0], "zweite");
    EXPECT_EQ(b[3].text.rfind(r.wrong_key_begins, 0), 0u);
    EXPECT_EQ(b[3].other_languages.size(), 1u);
    // The bare second language must still be counted but have no value; an empty text in its place
    // would be a change to the file.
    EXPECT_FALSE(b[3].other_languages[0].has_value());
    EXPECT_EQ(b[4].text, "set four");
    EXPECT_EQ(b[4].other_languages[0], "satz vier");
  }
}

// Each fatal stop of the reader and of the rewrite: exit status 90, the text
// in CATASTRO.TXT, and the module's file as it was.
TEST_F(Msgsets, FatalStopsLeaveTheFileAsItWas) {
  struct row {
    const char* name;
    std::string module_file;
    std::string other_file;  // for Import; empty: Clear
    std::string config;
    void (*prepare)();
    std::string message;
  };
  const std::string good = "MAXHITS0 {n: 10} N 5 100\r\n\r\nNOSITE0 {a} T t\r\n\r\n";
  const std::string one = "NLingo=1\r\n";
  // An empty config means that no MJRBBS.CFG is written at all, and an empty other_file selects
  // Clear instead of Import. The first two rows put the bad text in the imported file, the next
  // two in the module's own, so the reader is tested on both.
  const row rows[] = {
      {"long name", good, "TOOLONGNAME {x} T t\r\n", one, nullptr,
       "Option name \"TOOLONGN...\" is too long in the .MSG file"},
      {"no closing brace", good, "MAXHITS {abc\r\n", one, nullptr,
       "After \"MAXHITS {\", we can't find a normal \"}\" in the .MSG file"},
      {"a language too many", "NOSITE0 {a},{b} T t\r\n\r\n", "", one, nullptr,
       "There are more than 1 languages defined for option\nNOSITE0 in the .MSG file."},
      {"no comma", "NOSITE0 {a}{b} T t\r\n\r\n", "", "NLingo=2\r\n", nullptr,
       "The alternate language versions of NOSITE0 in the .MSG file\nneed to be separated by commas"},
      {"no MJRBBS.CFG", good, "", "", nullptr, "CANNOT FIND MJRBBS.CFG"},
      {"every temporary name taken", good, "", one,
       [] {
         // Takes TEMP0000.$$$ to TEMP0099.$$$, every name the rewrite will try, so it has none
         // left for its copy. Each name is 12 characters and fits the buffer with its terminator.
         for (int i = 0; i < 100; ++i) {
           char name[16];
           std::snprintf(name, sizeof name, "TEMP%04d.$$$", i);
           write_file(name, "");
         }
       },
       "APPLYEM: CAN'T OPEN TEMP FILE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_afresh();
    write_file("QS_WWW.MSG", r.module_file);
    if (!r.config.empty()) write_file("MJRBBS.CFG", r.config);
    if (!r.other_file.empty()) write_file("other.msg", r.other_file);
    if (r.prepare) r.prepare();
    std::vector<std::string> args = r.other_file.empty() ? std::vector<std::string>{"Clear", "1"}
                                                         : std::vector<std::string>{"Import", "other.msg", "1"};
    tool_result run = run_tool("msgsets", args);
    EXPECT_EQ(run.exit_code, 90) << run.output;
    EXPECT_NE(read_whole("CATASTRO.TXT").find(r.message), std::string::npos) << read_whole("CATASTRO.TXT");
    EXPECT_EQ(read_whole("QS_WWW.MSG"), r.module_file);
  }
}

// A file size limit stands in for a full disk.
void small_disk() {
  // Writing past the limit raises SIGXFSZ, which ends a process by default. With the signal
  // ignored the write fails with an error instead, as on a full disk, and the tool can report it.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The rewrite that cannot make or fill its temporary copy stops, and the
// message file stays as it was with no copy left beside it.
TEST_F(Msgsets, RewriteThatCannotWriteIsFatal) {
  struct row {
    const char* name;
    bool closed_directory;
    before_tool prepare;
    std::string message;
  };
  const row rows[] = {
      {"directory closed to writing", true, nullptr, "APPLYEM: CAN'T WRITE \"TEMP0000.$$$\""},
      {"disk full", false, small_disk, "Disk full!"},
  };
  namespace fs = std::filesystem;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_afresh();
    install_shipped_files();
    // In a directory closed to writing no new file can be made, so the report file has to exist
    // beforehand, and be writable by all because that run has another user.
    write_file("CATASTRO.TXT", "");
    fs::permissions("CATASTRO.TXT", fs::perms::all, fs::perm_options::add);
    if (r.closed_directory)
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // A directory closed to writing stops only a user other than root.
    tool_result run =
        run_tool("msgsets", {"Clear", "1"}, r.prepare, r.closed_directory ? tool_user::nobody : tool_user::own);
    // Write permission must come back before the next row or the clean-up can remove files from
    // the directory.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(run.exit_code, 90) << run.output;
    EXPECT_NE(read_whole("CATASTRO.TXT").find(r.message), std::string::npos) << read_whole("CATASTRO.TXT");
    EXPECT_EQ(read_whole("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
    EXPECT_FALSE(exists("TEMP0000.$$$"));
  }
}

TEST_F(Msgsets, MoreThanAHundredPendingChangesAreFatal) {
  // The fatal stop ends the process that meets it, so the calls are made in a child. Counting from
  // 0 to 100 makes 101 calls, one more than may wait. If no stop came, the child would leave
  // through _exit with status 0, without running the test program's own exit handlers.
  pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0; i <= 100; ++i) setcnf(("OPT" + std::to_string(i)).c_str(), "x");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 90);
  EXPECT_NE(read_whole("CATASTRO.TXT").find("SETCNF: TOO MANY CHANGES"), std::string::npos);
}

// The tool killed at any moment of its rewrite: the message file is whole,
// either as it was or as the command makes it; at worst the old one waits
// under the spare name.
TEST_F(Msgsets, KilledWhileRewritingLosesNothing) {
  std::string big = shipped("QS_WWW.MSG");
  // The filler brings the file to over two megabytes, so that a rewrite lasts long enough to be
  // interrupted. The remainder keeps names at eight characters or fewer, FILL0 to FILL9999, within
  // the reader's limit; each name therefore occurs four times.
  for (int i = 0; i < 40000; ++i)
    big += "FILL" + std::to_string(i % 10000) + " {filler text for a long rewrite " + std::to_string(i) +
           "} T filler\r\n\r\n";
  write_file("MJRBBS.CFG", shipped("MJRBBS.CFG"));
  write_file("QS_WWW.MSG", big);
  // Sends the file through one rewrite, so that old_file is already in the form the rewrite
  // leaves, and gives it a value that Clear is sure to change to 10.
  setcnf("MAXHITS0", "55");
  applyem("QS_WWW.MSG");
  const std::string old_file = read_whole("QS_WWW.MSG");
  ASSERT_EQ(run_tool("msgsets", {"Clear", "1"}).exit_code, 0);
  const std::string new_file = read_whole("QS_WWW.MSG");
  ASSERT_NE(new_file, old_file);

  // Each attempt watches for the temporary copy and kills the tool a little
  // later each time: while it writes the copy, between the renames, after.
  int killed_while_writing = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    write_file("QS_WWW.MSG", old_file);
    // Clears away what the last killed run left. An old TEMP0000.$$$ would end the wait below
    // before the tool had begun, and an old spare file could be taken for this attempt's.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("TEMP", 0) == 0 || name == "junk$$$$.jnk") std::filesystem::remove(entry.path());
    }
    int null_fd = open("/dev/null", O_WRONLY);
    pid_t pid = start_tool("msgsets", {"Clear", "1"}, null_fd);
    close(null_fd);
    int status = 0;
    bool ended = false;
    // Waits until the temporary copy appears or the tool ends. With WNOHANG waitpid returns 0
    // while the tool runs and its pid once it has ended, which also covers a rewrite that finishes
    // between two looks.
    while (!ended && !exists("TEMP0000.$$$")) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(100);
    }
    // A tool that has ended was already collected by waitpid, so its pid must not be signalled or
    // waited for again. The delay grows from 0 to 5700 microseconds over the twenty attempts.
    if (!ended) {
      usleep(static_cast<useconds_t>(attempt * 300));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      // If the tool finished before the signal reached it, the status shows a normal exit and the
      // attempt is not counted.
      if (WIFSIGNALED(status)) ++killed_while_writing;
    }

    // The name is vacant only between the two renames, when the old file has moved aside and the
    // copy has not yet taken its place. The spare file must then hold the old contents in full.
    if (exists("QS_WWW.MSG")) {
      std::string now = read_whole("QS_WWW.MSG");
      EXPECT_TRUE(now == old_file || now == new_file) << "attempt " << attempt;
    } else {
      EXPECT_EQ(read_whole("junk$$$$.jnk"), old_file) << "attempt " << attempt;
    }
  }
  // Without at least one real kill the checks above would only have seen finished runs and proved
  // nothing about interruption.
  EXPECT_GT(killed_while_writing, 0);
}

}  // namespace
