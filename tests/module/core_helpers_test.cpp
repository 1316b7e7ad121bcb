/*
 * Feeds edge-case texts to small helpers that pick a template set, read a number, format into
 * shared buffers and escape HTML. The template set test writes the globals default_set and
 * sets_selectable and leaves them changed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "module/html_escape.h"
#include "module/ring_format.h"
#include "module/state.h"
#include "module/template_set.h"

namespace {

// Look values count from 1 and sets from 0, so "3" gives set 2. Values outside 1 to 10 fall back
// to the default set, while "3x" still counts as 3.
TEST(TemplateSet, ChoiceByLookValue) {
  struct {
    const char* look;
    bool selectable;
    int set;
  } cases[] = {
      {"3", true, 2},   {"1", true, 0}, {"10", true, 9}, {"0", true, 4},  {"11", true, 4},
      {"abc", true, 4}, {"", true, 4},  {"-2", true, 4}, {"3x", true, 2}, {"99999999999999999999", true, 4},
      {"3", false, 4},  {"", false, 4},
  };
  qs::default_set = 4;
  for (const auto& c : cases) {
    qs::sets_selectable = c.selectable;
    EXPECT_EQ(qs::choose_template_set(c.look), c.set) << "'" << c.look << "' " << c.selectable;
  }
}

TEST(TemplateSet, RequestNumbers) {
  struct {
    const char* text;
    long number;
  } cases[] = {{"", 0},   {"12", 12}, {" 7", 7},  {"-3", -3},
               {"+4", 4}, {"x1", 0},  {"5&a", 5}, {"99999999999999999999999", LONG_MAX}};
  for (const auto& c : cases) EXPECT_EQ(qs::request_number(c.text), c.number) << c.text;
}

TEST(RingFormat, TenResultsRotateAndLongOnesAreCut) {
  // Keeps the pointer, not a copy, so that the reuse of its buffer shows.
  const char* first = qs::ring_format("%d", 1);
  for (int i = 2; i <= 10; ++i) qs::ring_format("%d", i);
  EXPECT_STREQ(first, "1");  // ten results made, the first still stands
  qs::ring_format("%d", 11);
  EXPECT_STREQ(first, "11");  // the eleventh takes its buffer
  const std::string long_text(300, 'y');
  EXPECT_EQ(std::string(qs::ring_format("%s", long_text.c_str())), long_text.substr(0, 239));
}

TEST(HtmlEscape, FiveCharactersBecomeEntities) {
  char out[64];
  EXPECT_STREQ(qs::escape_html("a&b<c>d\"e'f%3C", out, sizeof out), "a&amp;b&lt;c&gt;d&quot;e&#39;f%3C");
  // Cut before an entity that does not fit, never inside it.
  EXPECT_STREQ(qs::escape_html("ab<cd", out, 6), "ab");
  // "ab&lt;" needs six characters and a terminator, so seven bytes just hold it.
  EXPECT_STREQ(qs::escape_html("ab<cd", out, 7), "ab&lt;");
}

}  // namespace
