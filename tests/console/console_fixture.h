// A console started plain, its output collected, for tests that look at
// the cells in one process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/console.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void start(bool colour) {
    console_end();
    captured.clear();
    console_start_plain(colour, &captured);
  }
  void SetUp() override { start(true); }
  void TearDown() override { console_end(); }

  // Characters of a row from a column on, trailing blanks cut.
  static std::string row_text(int row, int column = 0) {
    std::string text = screen_row_text(row).substr(column);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::string captured;
};
