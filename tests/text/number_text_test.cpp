#include "common/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

namespace {

TEST(LeadingNumber, Table) {
  struct test_case {
    std::string_view text;
    std::string_view blanks;
    long long value;
    bool has_digits;
    std::string_view rest;
  };
  const test_case cases[] = {
      {"", c_library_blanks, 0, false, ""},
      {"12", c_library_blanks, 12, true, ""},
      {"+4", c_library_blanks, 4, true, ""},
      {"-3", c_library_blanks, -3, true, ""},
      {"-0", c_library_blanks, 0, true, ""},
      {"007", c_library_blanks, 7, true, ""},
      {"5&a", c_library_blanks, 5, true, "&a"},
      {"x1", c_library_blanks, 0, false, "x1"},
      {"-", c_library_blanks, 0, false, ""},
      {"- 5", c_library_blanks, 0, false, " 5"},  // no blank between sign and digits
      {"+-5", c_library_blanks, 0, false, "-5"},
      {" \t\n\v\f\r7", c_library_blanks, 7, true, ""},
      // Each reader's own blanks: what is not one of them ends the reading.
      {"\n7", " \t", 0, false, "\n7"},
      {" \t7 ", " \t", 7, true, " "},
      {"\v7", " \t\r\n", 0, false, "\v7"},
      {"\r\n 42 \r\n", " \t\r\n", 42, true, " \r\n"},
      // A number beyond long long stays at its end, whatever follows.
      {"9223372036854775807", c_library_blanks, LLONG_MAX, true, ""},
      {"9223372036854775808", c_library_blanks, LLONG_MAX, true, ""},
      {"-9223372036854775807", c_library_blanks, -LLONG_MAX, true, ""},
      {"-9223372036854775808", c_library_blanks, LLONG_MIN, true, ""},
      {"-9223372036854775809", c_library_blanks, LLONG_MIN, true, ""},
      {"99999999999999999999999x", c_library_blanks, LLONG_MAX, true, "x"},
      {"-99999999999999999999999", c_library_blanks, LLONG_MIN, true, ""},
  };
  for (const test_case& c : cases) {
    const leading_number number = read_leading_number(c.text, c.blanks);
    const std::string label = "'" + std::string(c.text) + "'";
    EXPECT_EQ(number.value, c.value) << label;
    EXPECT_EQ(number.has_digits, c.has_digits) << label;
    EXPECT_EQ(number.rest, c.rest) << label;
  }
}

// The text is read by its length, not up to a zero.
TEST(LeadingNumber, StopsAtTheEndOfTheView) {
  const std::string_view digits("123456", 3);
  EXPECT_EQ(read_leading_number(digits, " ").value, 123);
  EXPECT_EQ(read_leading_number(std::string_view("  ", 2), " ").has_digits, false);
}

}  // namespace
