// The template set tool run as the sysop runs it, on copies of the shipped
// message file and on small bad files.
#include <fcntl.h>

#include <string>
#include <utility>
#include <vector>

#include "host/message_file.h"
#include "tests/tools/tool_process.h"

namespace {

const char* const set_names[] = {"MAXHITS", "NOSITE", "WRONGKE", "WWWHDR", "WWWLIN",
                                 "WWWFTR",  "WWWEND", "WWWHOME", "WWWNEXT", "WWWNOPE"};

std::string text_of(const std::string& file, const std::string& name) {
  auto text = find_option_text(file.c_str(), name.c_str());
  return text ? *text : "<none>";
}

std::string with_digit(const char* name, int digit) { return name + std::to_string(digit); }

void install_shipped_files() {
  write_file("QS_WWW.MSG", shipped("QS_WWW.MSG"));
  write_file("MJRBBS.CFG", shipped("MJRBBS.CFG"));
}

// Every option of every set gets a recognisable value, so a command that
// touches the wrong set shows.
void mark_every_set() {
  for (int digit = 0; digit < 10; ++digit) {
    setcnf(with_digit("MAXHITS", digit).c_str(), std::to_string(60 + digit).c_str());
    for (int i = 1; i < 10; ++i)
      setcnf(with_digit(set_names[i], digit).c_str(), ("old " + with_digit(set_names[i], digit)).c_str());
  }
  applyem("QS_WWW.MSG");
}

// The blocks of a file other than those of one set, as they read.
std::vector<std::string> blocks_outside_set(const std::string& file, int digit) {
  std::vector<std::string> out;
  auto contents = read_message_file(file.c_str(), {std::string::npos, 0});
  for (const message_block& b : contents->blocks) {
    bool in_set = false;
    for (const char* name : set_names) in_set = in_set || b.name == with_digit(name, digit);
    if (in_set) continue;
    std::string all = b.comment + "|" + b.name + "|" + b.text + "|" + b.rest_of_line;
    for (const auto& other : b.other_languages) all += "|" + other.value_or("<bare>");
    out.push_back(all);
  }
  return out;
}

const std::string out_of_range = "Set Number out of range (1 <> 10)";

class Msgsets : public ToolDir {};

TEST_F(Msgsets, ClearResetsExactlyTheNamedSet) {
  const std::string defaults = shipped("QS_WWW.MSG");
  write_file("defaults.msg", defaults);
  struct row {
    std::vector<std::string> args;
    int digit;
  };
  const row rows[] = {
      {{"Clear", "1"}, 0}, {{"Clear", "10"}, 9}, {{"clear", "4"}, 3},
      {{"CLEAR", "  +7"}, 6}, {{"cLeAr", "2nd"}, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0] + " " + r.args[1]);
    install_shipped_files();
    mark_every_set();
    auto before = blocks_outside_set("QS_WWW.MSG", r.digit);
    tool_result run = run_tool("msgsets", r.args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output.find(out_of_range), std::string::npos);
    EXPECT_EQ(*find_option_value("QS_WWW.MSG", with_digit("MAXHITS", r.digit).c_str()), "10");
    // The prompt before the value stays the file's own.
    EXPECT_EQ(text_of("QS_WWW.MSG", with_digit("MAXHITS", r.digit)),
              "Max. # of Matches to Display (set " + std::to_string(r.digit + 1) + "): 10");
    for (int i = 1; i < 10; ++i)
      EXPECT_EQ(text_of("QS_WWW.MSG", with_digit(set_names[i], r.digit)),
                text_of("defaults.msg", with_digit(set_names[i], r.digit)))
          << set_names[i];
    EXPECT_EQ(blocks_outside_set("QS_WWW.MSG", r.digit), before);
  }
}

TEST_F(Msgsets, DefaultTemplatesHoldStoredVariableReferences) {
  install_shipped_files();
  mark_every_set();
  ASSERT_EQ(run_tool("msgsets", {"Clear", "3"}).exit_code, 0);
  EXPECT_EQ(text_of("QS_WWW.MSG", "WWWLIN2"),
            "<LI><A HREF=\"\x01N'QS_WFURL\x01\"><B> \x01N)QS_WTITLE\x01</B></A>\n");
  EXPECT_EQ(text_of("QS_WWW.MSG", "WWWFTR2"), "\n<HR>\n");
  EXPECT_EQ(text_of("QS_WWW.MSG", "WWWEND2"), "\n<HR>\n</FORM>\n</BODY>\n</HTML>\n");
  std::string next = text_of("QS_WWW.MSG", "WWWNEXT2");
  EXPECT_NE(next.find("[<A HREF=\"\x01N+QS_WURLNEXT\x01\">\n<B> MORE LINKS </B></A> |\n"),
            std::string::npos);
  EXPECT_NE(next.find("\x01N+ZQ_WDEFPAG\x01"), std::string::npos);
}

// Clear on every set of a copy gives the shipped file back byte for byte:
// the shipped sets are the defaults, in the form the rewrite produces.
TEST_F(Msgsets, ShippedFileHoldsTheDefaultsOfEverySet) {
  install_shipped_files();
  for (int set = 1; set <= 10; ++set) ASSERT_EQ(run_tool("msgsets", {"Clear", std::to_string(set)}).exit_code, 0);
  EXPECT_EQ(read_file("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
}

TEST_F(Msgsets, WrongCommandLinesChangeNothing) {
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string usage =
      "\nUsage:\n          msgsets <Import|Export> <otherfile> <Set Number>\n"
      "          msgsets Clear <Set Number>\n"
      "Examples:\n          msgsets Import mystuff.msg 1\n"
      "          msgsets Export mystuff.msg 7\n"
      "          msgsets Clear 4\n";
  const row rows[] = {
      {{}, usage},
      {{"Clear"}, usage},
      {{"Delete", "1"}, usage},
      {{"Import", "other.msg", "1", "extra"}, usage},
      {{"Clear", "0"}, out_of_range},
      {{"Clear", "11"}, out_of_range},
      {{"Clear", "-3"}, out_of_range},
      {{"Clear", "four"}, out_of_range},
      {{"Import", "other.msg"}, out_of_range},
      {{"Export", "new.msg"}, out_of_range},
      {{"Export", "new.msg", "x"}, out_of_range},
      {{"Import", "missing.msg", "1"}, "\nCan't find missing.msg\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args.empty() ? "(none)" : r.args[0] + " " + std::to_string(r.args.size()));
    install_shipped_files();
    write_file("other.msg", "MAXHITS {x: 20} N 5 100\r\n\r\n");
    tool_result run = run_tool("msgsets", r.args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("Scoutex HTML Set Handler V1.00"), std::string::npos);
    EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
    EXPECT_EQ(read_file("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
    EXPECT_FALSE(exists("new.msg"));
  }
}

TEST_F(Msgsets, MissingModuleFileIsReported) {
  write_file("MJRBBS.CFG", shipped("MJRBBS.CFG"));
  tool_result run = run_tool("msgsets", {"Clear", "1"});
  EXPECT_NE(run.output.find("\nCan't find QS_WWW.MSG\n"), std::string::npos);
  EXPECT_FALSE(exists("QS_WWW.MSG"));
}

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
  install_shipped_files();
  mark_every_set();
  write_file("mystuff.msg", exported_file);
  auto before = blocks_outside_set("QS_WWW.MSG", 2);
  ASSERT_EQ(run_tool("msgsets", {"IMPORT", "mystuff.msg", "3"}).exit_code, 0);
  EXPECT_EQ(text_of("QS_WWW.MSG", "MAXHITS2"), "Max. # of Matches to Display (set 3): 42");
  const std::pair<const char*, const char*> texts[] = {
      {"NOSITE2", "no site } here"}, {"WRONGKE2", "wrong\nkey"}, {"WWWHDR2", "header"},
      {"WWWLIN2", "line \x01N'QS_WFURL\x01"}, {"WWWFTR2", "footer ~"}, {"WWWEND2", "end"},
      {"WWWHOME2", "home"}, {"WWWNEXT2", "next"}, {"WWWNOPE2", "nope"}};
  for (const auto& [name, text] : texts) EXPECT_EQ(text_of("QS_WWW.MSG", name), text) << name;
  EXPECT_EQ(blocks_outside_set("QS_WWW.MSG", 2), before);
}

TEST_F(Msgsets, ExportWritesTheSetUnderBaseNames) {
  install_shipped_files();
  mark_every_set();
  const std::string module_file = read_file("QS_WWW.MSG");
  ASSERT_EQ(run_tool("msgsets", {"Export", "mine.msg", "7"}).exit_code, 0);
  std::string first = read_file("mine.msg");
  EXPECT_EQ(first.rfind("Worldgroup Scoutex\r\n", 0), 0u);
  EXPECT_NE(first.find("MAXHITS {Max. # of Matches to Display (set 7): 66} N 5 100\r\n"),
            std::string::npos);
  EXPECT_NE(first.find("WWWHOME {old WWWHOME6} T Home Button 4 Last Page  (set 7)\r\n"),
            std::string::npos);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(text_of("mine.msg", set_names[i]), "old " + with_digit(set_names[i], 6));
  EXPECT_EQ(read_file("QS_WWW.MSG"), module_file);

  ASSERT_EQ(run_tool("msgsets", {"export", "mine.msg", "7"}).exit_code, 0);
  EXPECT_EQ(read_file("mine.msg"), first);
}

TEST_F(Msgsets, ExportThenImportKeepsBracesAndTildes) {
  install_shipped_files();
  const std::string tricky = "a}b~c~~d~}e\nline ~] and ~| end~";
  setcnf("MAXHITS1", "77");
  setcnf("NOSITE1", tricky.c_str());
  setcnf("WWWLIN1", "}");
  setcnf("WWWFTR1", "~");
  applyem("QS_WWW.MSG");
  ASSERT_EQ(text_of("QS_WWW.MSG", "NOSITE1"), tricky);
  auto before = blocks_outside_set("QS_WWW.MSG", 4);

  ASSERT_EQ(run_tool("msgsets", {"Export", "round.msg", "2"}).exit_code, 0);
  ASSERT_EQ(run_tool("msgsets", {"Import", "round.msg", "5"}).exit_code, 0);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(text_of("QS_WWW.MSG", with_digit(set_names[i], 4)),
              text_of("QS_WWW.MSG", with_digit(set_names[i], 1)))
        << set_names[i];
  EXPECT_EQ(*find_option_value("QS_WWW.MSG", "MAXHITS4"), "77");
  EXPECT_EQ(blocks_outside_set("QS_WWW.MSG", 4), before);
}

TEST_F(Msgsets, ExportTargetThatCannotBeMadeLeavesEverythingAlone) {
  for (const char* target : {"nodir/out.msg", "qs_www.msg", "QS_WWW.MSG"}) {
    SCOPED_TRACE(target);
    install_shipped_files();
    tool_result run = run_tool("msgsets", {"Export", target, "1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("Cannot open output file.\nPress any key"), std::string::npos);
    EXPECT_EQ(read_file("QS_WWW.MSG"), shipped("QS_WWW.MSG"));
    EXPECT_FALSE(exists("nodir"));
  }
}

TEST_F(Msgsets, FurtherLanguagesAndOtherBlocksSurviveARewrite) {
  write_file("MJRBBS.CFG", "Title=x\r\nNLingo=2\r\n");
  const std::string file =
      "Heading\r\nGENERAL {general},{allgemein} S a string\r\n\r\n"
      "MAXHITS0 {Hits: 20},{Treffer: 30} N 5 100\r\n\r\n"
      "NOSITE0 {first},{zweite} T text\r\n\r\n"
      "WRONGKE0 {bare}, T text\r\n\r\n"
      "NOSITE3 {set four},{satz vier} T text\r\n\r\n";
  write_file("QS_WWW.MSG", file);
  ASSERT_EQ(run_tool("msgsets", {"Clear", "1"}).exit_code, 0);
  auto contents = read_message_file("QS_WWW.MSG", {std::string::npos, 2});
  ASSERT_EQ(contents->blocks.size(), 5u);
  const auto& b = contents->blocks;
  EXPECT_EQ(b[0].comment, "Heading");
  EXPECT_EQ(b[0].text, "general");
  EXPECT_EQ(b[0].other_languages[0], "allgemein");
  EXPECT_EQ(b[1].text, "Hits: 10");
  EXPECT_EQ(b[1].other_languages[0], "Treffer: 30");
  EXPECT_EQ(b[2].text.rfind("<HTML>\n", 0), 0u);
  EXPECT_EQ(b[2].other_languages[0], "zweite");
  EXPECT_EQ(b[3].text.rfind("<HTML>\n", 0), 0u);
  EXPECT_EQ(b[3].other_languages.size(), 1u);
  EXPECT_FALSE(b[3].other_languages[0].has_value());
  EXPECT_EQ(b[4].text, "set four");
  EXPECT_EQ(b[4].other_languages[0], "satz vier");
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
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    write_file("QS_WWW.MSG", r.module_file);
    if (!r.config.empty()) write_file("MJRBBS.CFG", r.config);
    if (!r.other_file.empty()) write_file("other.msg", r.other_file);
    if (r.prepare) r.prepare();
    std::vector<std::string> args = r.other_file.empty() ? std::vector<std::string>{"Clear", "1"}
                                                         : std::vector<std::string>{"Import", "other.msg", "1"};
    tool_result run = run_tool("msgsets", args);
    EXPECT_EQ(run.exit_code, 90) << run.output;
    EXPECT_NE(read_file("CATASTRO.TXT").find(r.message), std::string::npos) << read_file("CATASTRO.TXT");
    EXPECT_EQ(read_file("QS_WWW.MSG"), r.module_file);
  }
}

// Needs a directory the tool may not write to, which permissions give only
// to a user other than root.
TEST_F(Msgsets, TemporaryFileThatCannotBeMadeIsFatal) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to any directory";
  const std::string module_file = "NOSITE0 {a} T t\r\n\r\n";
  write_file("QS_WWW.MSG", module_file);
  write_file("MJRBBS.CFG", "NLingo=1\r\n");
  write_file("CATASTRO.TXT", "");
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  tool_result run = run_tool("msgsets", {"Clear", "1"});
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(run.exit_code, 90);
  EXPECT_NE(read_file("CATASTRO.TXT").find("APPLYEM: CAN'T WRITE \"TEMP0000.$$$\""), std::string::npos);
  EXPECT_EQ(read_file("QS_WWW.MSG"), module_file);
}

TEST_F(Msgsets, MoreThanAHundredPendingChangesAreFatal) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0; i <= 100; ++i) setcnf(("OPT" + std::to_string(i)).c_str(), "x");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 90);
  EXPECT_NE(read_file("CATASTRO.TXT").find("SETCNF: TOO MANY CHANGES"), std::string::npos);
}

// The tool killed at any moment of its rewrite: the message file is whole,
// either as it was or as the command makes it; at worst the old one waits
// under the spare name.
TEST_F(Msgsets, KilledWhileRewritingLosesNothing) {
  std::string big = shipped("QS_WWW.MSG");
  for (int i = 0; i < 40000; ++i)
    big += "FILL" + std::to_string(i % 10000) + " {filler text for a long rewrite " +
           std::to_string(i) + "} T filler\r\n\r\n";
  write_file("MJRBBS.CFG", shipped("MJRBBS.CFG"));
  write_file("QS_WWW.MSG", big);
  setcnf("MAXHITS0", "55");
  applyem("QS_WWW.MSG");
  const std::string old_file = read_file("QS_WWW.MSG");
  ASSERT_EQ(run_tool("msgsets", {"Clear", "1"}).exit_code, 0);
  const std::string new_file = read_file("QS_WWW.MSG");
  ASSERT_NE(new_file, old_file);

  // Each attempt watches for the temporary copy and kills the tool a little
  // later each time: while it writes the copy, between the renames, after.
  int killed_while_writing = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    write_file("QS_WWW.MSG", old_file);
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("TEMP", 0) == 0 || name == "junk$$$$.jnk") std::filesystem::remove(entry.path());
    }
    int null_fd = open("/dev/null", O_WRONLY);
    pid_t pid = start_tool("msgsets", {"Clear", "1"}, null_fd);
    close(null_fd);
    int status = 0;
    bool ended = false;
    while (!ended && !exists("TEMP0000.$$$")) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(100);
    }
    if (!ended) {
      usleep(static_cast<useconds_t>(attempt * 300));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) ++killed_while_writing;
    }

    if (exists("QS_WWW.MSG")) {
      std::string now = read_file("QS_WWW.MSG");
      EXPECT_TRUE(now == old_file || now == new_file) << "attempt " << attempt;
    } else {
      EXPECT_EQ(read_file("junk$$$$.jnk"), old_file) << "attempt " << attempt;
    }
  }
  EXPECT_GT(killed_while_writing, 0);
}

}  // namespace
