// Keys from standard input that is not a terminal: bytes as keys, ESC as
// 27, and an end of input that never blocks.
#include <gtest/gtest.h>

#include "tests/console/child_run.h"

namespace {

TEST(KeyboardFromPipe, BytesAreKeysAndEndOfInputReturnsAtOnce) {
  struct test_case {
    std::string input;
    std::string seen;
  } cases[] = {
      {"a\x1bz", "97 27 122 -1 -1 none"},
      {"", "-1 -1 none"},
      {std::string("\0\xff\n", 3), "0 255 10 -1 -1 none"},
  };
  for (const test_case& c : cases) {
    child_result child = run_child_on_pipes("keys", c.input);
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.output, c.seen + "\n");
  }
}

TEST(KeyboardFromPipe, KeyWaitAfterPromptSeesEndOfInput) {
  child_result child = run_child_on_pipes("wait", "");
  EXPECT_EQ(child.output, "Press any key\nkey=-1\n");
}

}  // namespace
