// ESC on the keyboard as the status screen sees it. Its own program: once
// seen, ESC stays seen for the rest of the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/console.h"
#include "indexer/status_screen.h"
#include "indexer/time_limit.h"

namespace {

std::string time_row() { return screen_row_text(status_row_time).substr(status_value_column, 23); }

TEST(EscapeStatus, EveryStatusWriteNoticesEscAndItStaysSeen) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(dup2(keys[0], STDIN_FILENO), STDIN_FILENO);
  std::string output;
  console_start_plain(true, &output);
  start_time_limit(30);
  show_status_screen("V1.00");
  status_keyword("word");
  EXPECT_TRUE(time_row().starts_with("30 Minutes") || time_row().starts_with("29 Minutes")) << time_row();

  // The same keyword again changes no field, but still asks the keyboard.
  ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);
  status_keyword("word");
  EXPECT_EQ(time_row(), "(Aborting)             ");
  EXPECT_TRUE(esc_pressed());

  // Starting the limit again does not forget it.
  start_time_limit(30);
  status_title("title");
  EXPECT_EQ(time_row(), "(Aborting)             ");
  EXPECT_TRUE(esc_pressed());
  EXPECT_EQ(time_left(), -1);
  console_end();
  close(keys[1]);
}

}  // namespace
