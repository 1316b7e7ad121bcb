// Texts the host builds for modules: formatted output, text variables, the
// audit trail, response heads, page names.
#include <gtest/gtest.h>

#include <string>

#include "host/host_text.h"
#include "host/message_file.h"
#include "host/options.h"
#include "host/textvars.h"
#include "host/web.h"
#include "platform/wghost/text_variables.h"
#include "tests/host/host_fixture.h"

namespace {

// What the hook under test appends, set by each case.
std::string hook_format;
output_args hook_args;
// A web_request_hook is a plain function with no room for captured state, so the format and
// arguments reach it through the globals above. Returning 1 marks the request as handled.
int append_hook(const char*) {
  append_output(hook_format.c_str(), hook_args);
  return 1;
}

// Gets at the formatter through a whole request: the globals are set first, then the hook runs
// inside host_handle_request, and the reply body is what append_output produced. The hook stays
// installed until TearDown.
std::string formatted(const std::string& format, output_args args) {
  hook_format = format;
  hook_args = args;
  web_request_hook = append_hook;
  const host_reply reply = host_handle_request("/any", protocol_http11);
  return reply_body(reply.bytes);
}

class Formatting : public HostTest {
 protected:
  // Puts the earlier hook back before the host shuts down, so no later test meets a hook from this
  // file.
  void TearDown() override {
    web_request_hook = saved_hook;
    HostTest::TearDown();
  }
  // Read when the fixture is constructed, which is before the test body can replace the hook.
  web_request_routine saved_hook = web_request_hook;
};

// Arguments are all text, whatever letter the conversion has. A conversion without an argument
// gives nothing, so six conversions with the single argument "one" leave "one" and the five bars.
// Precision cuts before width pads: %8.3s turns "ijkl" into "ijk" behind five spaces.
TEST_F(Formatting, ConversionsTakeTextArgumentsAndNeverMoreThanGiven) {
  const struct {
    const char* format;
    output_args args;
    const char* expected;
  } cases[] = {
      {"Size %s, date %s", {"120", "Tue"}, "Size 120, date Tue"},
      {"%s|%s|%s|%d|%n|%x", {"one"}, "one|||||"},
      {"100%% sure", {}, "100% sure"},
      {"[%5s][%-5s][%.2s][%8.3s]", {"ab", "cd", "efgh", "ijkl"}, "[   ab][cd   ][ef][     ijk]"},
      {"%ld and %lu", {"7", "8"}, "7 and 8"},
      {"tail %", {"x"}, "tail %"},
      {"%*s keeps the star", {"x"}, "%*s keeps the star"},
      {"arg %s stays", {"%s%n%d"}, "arg %s%n%d stays"},
      {"%999999999s", {""}, nullptr},  // width capped, no crash
  };
  for (const auto& c : cases) {
    const std::string out = formatted(c.format, c.args);
    if (c.expected != nullptr) {
      EXPECT_EQ(out, c.expected) << c.format;
    } else {
      // Only an upper bound is checked here, since the case is about the huge width not becoming
      // that much output.
      EXPECT_LE(out.size(), 4096u) << c.format;
    }
  }
}

const char* value_one() { return "ONE"; }
const char* value_two() { return "two words"; }
// The value is itself a complete reference to ONE. With ONE registered too, a second expansion
// pass would show up as plain "ONE".
const char* value_reference() { return "\x01N'ONE\x01"; }

// Names match without regard to case. Whatever is not a closed reference to a registered name
// passes through unchanged, its marker bytes included; with doubled markers only the inner pair is
// used up.
TEST_F(Formatting, ExpansionReplacesEveryKnownReferenceOnce) {
  add_text_variable("VAR_ONE", value_one);
  add_text_variable("VAR_TWO", value_two);
  add_text_variable("VAR_REF", value_reference);
  add_text_variable("ONE", value_one);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a \x01N'VAR_ONE\x01 b \x01N+VAR_TWO\x01 c \x01N)var_one\x01", "a ONE b two words c ONE"},
      {"\x01N'UNKNOWN\x01 stays", "\x01N'UNKNOWN\x01 stays"},
      {"open \x01N'VAR_ONE", "open \x01N'VAR_ONE"},
      {"\x01X'VAR_ONE\x01", "\x01X'VAR_ONE\x01"},
      {"\x01N'VAR_REF\x01", "\x01N'ONE\x01"},  // values are not expanded again
      {"\x01\x01N'VAR_ONE\x01\x01", "\x01ONE\x01"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(expand_text_variables(c.text)), c.expected) << c.text;
    // A text prepared once expands to the same.
    prepared_text prepared = prepare_text(c.text);
    // The text already in the string shows that append_expanded adds to it and does not replace
    // it.
    std::string out = "kept ";
    append_expanded(prepared, out);
    EXPECT_EQ(out, std::string("kept ") + c.expected) << c.text;
  }
  EXPECT_STREQ(expand_text_variables(nullptr), "");
  // The previous result may be the text expanded next.
  const char* first = expand_text_variables("x \x01N'VAR_ONE\x01");
  // This input points at the previous call's result, so it must be read before that result is
  // overwritten.
  EXPECT_STREQ(expand_text_variables(first), "x ONE");
}

int calls = 0;
const char* value_count() {
  // Static, so the returned pointer outlives the call; it holds until the next call changes the
  // text.
  static std::string text;
  text = std::to_string(++calls);
  return text.c_str();
}

TEST_F(Formatting, APreparedTextCallsItsRoutinesAfreshAndFollowsTheRegistry) {
  add_text_variable("VAR_ONE", value_one);
  add_text_variable("COUNT", value_count);
  prepared_text prepared = prepare_text("\x01N'COUNT\x01 \x01N'VAR_ONE\x01 \x01N'LATE\x01");
  const auto expanded = [&] {
    std::string out;
    append_expanded(prepared, out);
    return out;
  };
  // Restarted after prepare_text, so the numbers below count expansions alone.
  calls = 0;
  EXPECT_EQ(expanded(), "1 ONE \x01N'LATE\x01");
  EXPECT_EQ(expanded(), "2 ONE \x01N'LATE\x01");
  // A name registered after the text was prepared, and a name registered
  // again, count from then on.
  add_text_variable("late", value_two);
  // Registering a name again replaces its routine: the same prepared text now gives the reference
  // text where it gave "ONE".
  add_text_variable("VAR_ONE", value_reference);
  EXPECT_EQ(expanded(), "3 \x01N'ONE\x01 two words");
  clear_text_variables();
  EXPECT_EQ(expanded(), "\x01N'COUNT\x01 \x01N'VAR_ONE\x01 \x01N'LATE\x01");
}

// Variables are expanded in the option's text only. The first argument brings its own %s and
// reference, and both arrive as typed; the third %s has no argument and leaves nothing after the
// comma.
TEST_F(Formatting, OptionReplyExpandsVariablesButNeverItsArguments) {
  add_text_variable("VAR_ONE", value_one);
  dir.write("REPLY.MSG", "REPLY {Key %s at \x01N'VAR_ONE\x01 for %s, %s} T reply\r\n");
  compile_message_file("REPLY.MSG", "REPLY.MCV");
  option_file* file = open_option_file("REPLY.MCV");
  web_request_hook = [](const char*) {
    reply_option_text(1, {"%s\x01N'VAR_ONE\x01", "<url>"});
    return 1;
  };
  const host_reply reply = host_handle_request("/x", protocol_http10);
  // Closed only after the request, because the hook reads option 1 from this file while the
  // request runs.
  close_option_file(file);
  EXPECT_TRUE(reply.handled);
  EXPECT_EQ(reply_body(reply.bytes), "Key %s\x01N'VAR_ONE\x01 at ONE for <url>, ");
}

// Line breaks and control bytes in an entry become spaces, so one call cannot produce two lines.
TEST_F(Formatting, AuditEntriesAreWrittenLiterallyOnOneLine) {
  audit_entry("Summary %s%n%d", "detail %n\nsecond line\x1b[2J");
  audit_entry("Plain", "");
  audit_entry(nullptr, nullptr);
  const std::string trail = read_whole(dir / "AUDIT.TXT");
  EXPECT_NE(trail.find("Summary %s%n%d -- detail %n second line [2J\r\n"), std::string::npos) << trail;
  EXPECT_NE(trail.find(" Plain\r\n"), std::string::npos) << trail;
  int lines = 0;
  for (char c : trail) lines += c == '\n';
  // One line for each of the three calls, the one with null texts included; a newline kept from
  // the detail would make four.
  EXPECT_EQ(lines, 3);
}

// An existing CR LF is not doubled: "\r\n\n" becomes "\r\n\r\n". Without host_text_word the text
// is left as it is.
TEST(HostText, HeadLineEndsBecomeCrLfOnce) {
  EXPECT_EQ(head_text_step("HTTP/1.0 200 OK\nA: %s\r\n\n", host_text_word), "HTTP/1.0 200 OK\r\nA: %s\r\n\r\n");
  EXPECT_EQ(head_text_step("\n", host_text_word), "\r\n");
  EXPECT_EQ(head_text_step("a\nb", 0), "a\nb");
  EXPECT_EQ(head_text_step(nullptr, host_text_word), "");
  EXPECT_EQ(long_text(0), "0");
  // The largest 32-bit value, which would come out as -1 if it were treated as signed.
  EXPECT_EQ(long_text(4294967295u), "4294967295");
}

// The query is cut off before comparing, and one leading slash is ignored on either side, so
// "//index.htm" still differs from "index.htm". An empty page name matches nothing, not even "/".
TEST(HostText, PagesAreNamedByPathIgnoringCaseAndOneSlash) {
  const struct {
    const char* url;
    const char* page;
    int matches;
  } cases[] = {
      {"/index.htm", "index.htm", 1},
      {"/INDEX.HTM", "/index.htm", 1},
      {"index.htm", "/Index.Htm", 1},
      {"/index.htm?x=1", "index.htm", 1},
      {"/WGScoutex.htm?KeyWord=a", "/start.htm", 0},
      {"/index.html", "index.htm", 0},
      {"//index.htm", "index.htm", 0},
      {"/", "", 0},
      {"", "", 0},
      {"/sub/index.htm", "index.htm", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(url_matches(c.url, c.page), c.matches) << c.url << " " << c.page;
  EXPECT_EQ(url_matches(nullptr, "x"), 0);
  // The name starts after the last backslash, slash or drive colon, and is empty when the path
  // ends in one.
  EXPECT_STREQ(file_part("\\QS_WWW\\LOGO.GIF"), "LOGO.GIF");
  EXPECT_STREQ(file_part("/qs_www/logo.gif"), "logo.gif");
  EXPECT_STREQ(file_part("C:LOGO.GIF"), "LOGO.GIF");
  EXPECT_STREQ(file_part("dir/"), "");
}

TEST(HostText, WebDatesAreHttpDatesInGmt) {
  // The packed date and time are local, so the zone is fixed to make the GMT text predictable.
  setenv("TZ", "UTC", 1);
  tzset();
  // 22 Dec 2026 13:45:02 local (UTC here).
  const std::uint16_t date = static_cast<std::uint16_t>((46 << 9) | (12 << 5) | 22);
  // Packed DOS fields: the year counts from 1980, so 46 is 2026, and seconds are stored in units
  // of two, so 1 reads as :02.
  const std::uint16_t time = static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 1);
  EXPECT_EQ(web_date_text(date, time), "Tue, 22 Dec 2026 13:45:02 GMT");
  unsetenv("TZ");
  tzset();
}

}  // namespace
