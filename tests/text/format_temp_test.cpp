/*
 * Checks a formatter whose results live in buffers used in turn: four stay readable together, a
 * long one is cut, and an argument is never read as a format.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/format_temp.h"

TEST(FormatTemp, ResultStaysValidForFourCalls) {
  char* first = format_temp("%s%d", "page", 1);
  char* second = format_temp("%s%d", "page", 2);
  char* third = format_temp("%s%d", "page", 3);
  char* fourth = format_temp("%s%d", "page", 4);
  EXPECT_STREQ(first, "page1");
  EXPECT_STREQ(second, "page2");
  EXPECT_STREQ(third, "page3");
  EXPECT_STREQ(fourth, "page4");
  char* fifth = format_temp("%s", "again");
  EXPECT_EQ(fifth, first);  // the fifth call takes the first buffer back
  EXPECT_STREQ(second, "page2");
  EXPECT_STREQ(fourth, "page4");
}

TEST(FormatTemp, LongResultIsCutToFit) {
  const std::string big(format_temp_size + 100, 'x');
  const std::string result = format_temp("%s%s", "<", big.c_str());
  EXPECT_EQ(result.size(), format_temp_size - 1);
  // The closing zero takes one byte and "<" another, so size minus 2 of the x's remain.
  EXPECT_EQ(result, "<" + big.substr(0, format_temp_size - 2));
}

TEST(FormatTemp, OutsideTextIsNeverAFormat) { EXPECT_STREQ(format_temp("%s", "100%s %n %d"), "100%s %n %d"); }
