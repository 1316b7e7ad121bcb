// Packed DOS dates and times, their display forms, and the DOS_CLOCK start.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include <gtest/gtest.h>

#include "host/dos_clock.h"
#include "host/dos_date.h"

namespace {

// Checks how a date and a time are packed into 16-bit words, unpacked, shown as text, and read
// from a clock whose start DOS_CLOCK can set. The packing test walks a table of moments and
// expected words. The clock tests set the variable and read the clock inside a forked child, which
// answers through its exit status, so one test's start never reaches the next.
struct pack_case {
  dos_date_time when;
  std::uint16_t date;
  std::uint16_t time;
};

// The date word is year minus 1980, month and day; the time word is hour, minute and halved
// seconds. Thus 2026 is stored as 46 and second 59 as 29. A year out of range clamps both words:
// 1979-12-31 23:59:59 gives 0x0021 and 0x0000, not its own time.
TEST(DosDateTime, PacksWithClampAndHalvedSeconds) {
  const pack_case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x0021, 0x0000},
      {{2107, 12, 31, 23, 59, 58}, 0xFF9F, 0xBF7D},
      {{2026, 12, 22, 13, 45, 3}, (46 << 9) | (12 << 5) | 22, (13 << 11) | (45 << 5) | 1},
      {{2026, 12, 22, 13, 45, 59}, (46 << 9) | (12 << 5) | 22, (13 << 11) | (45 << 5) | 29},
      {{1979, 12, 31, 23, 59, 59}, 0x0021, 0x0000},
      {{1970, 6, 15, 12, 0, 0}, 0x0021, 0x0000},
      {{2108, 1, 1, 0, 0, 0}, 0xFF9F, 0xBF7D},
      {{2300, 7, 4, 10, 0, 0}, 0xFF9F, 0xBF7D},
  };
  for (const pack_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.when.year << "-" << c.when.month << "-" << c.when.day << " " << c.when.hour
                                    << ":" << c.when.minute << ":" << c.when.second);
    EXPECT_EQ(pack_dos_date(c.when), c.date);
    EXPECT_EQ(pack_dos_time(c.when), c.time);
  }
}

TEST(DosDateTime, UnpackGivesBackEvenSeconds) {
  dos_date_time back = unpack_dos_date_time((46 << 9) | (12 << 5) | 22, (13 << 11) | (45 << 5) | 1);
  EXPECT_EQ(back.year, 2026);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 22);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(back.second, 2);
  dos_date_time last = unpack_dos_date_time(0xFF9F, 0xBF7D);
  EXPECT_EQ(last.year, 2107);
  EXPECT_EQ(last.second, 58);
}

TEST(DosDateTime, DisplayForms) {
  EXPECT_EQ(date_text(0x0021), "01-JAN-80");
  EXPECT_EQ(date_text((46 << 9) | (12 << 5) | 22), "22-DEC-26");
  EXPECT_EQ(date_text((120 << 9) | (2 << 5) | 9), "09-FEB-00");
  EXPECT_EQ(date_text((46 << 9) | (13 << 5) | 1), "01-\?\?\?-26");
  EXPECT_EQ(time_text((13 << 11) | (45 << 5) | 1), "13:45:02");
  EXPECT_EQ(time_text(0), "00:00:00");
}

// Runs a check in a child process, since the clock fixes its start once.
int exit_status_of(const std::function<int()>& check) {
  pid_t child = fork();
  // _exit keeps the child from running the exit handlers it inherited from the test program.
  if (child == 0) _exit(check());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosClock, StartsAtDosClockAndRunsOn) {
  int status = exit_status_of([] {
    setenv("DOS_CLOCK", "2026-12-31 23:50:00", 1);
    dos_date_time now = clock_now();
    if (now.year != 2026 || now.month != 12 || now.day != 31) return 1;
    if (now.hour != 23 || now.minute != 50 || now.second > 30) return 2;
    if (clock_date() != pack_dos_date(now)) return 3;
    // The shift drops the seconds, which may have moved on between the two readings.
    if (clock_time() >> 5 != pack_dos_time(now) >> 5) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(DosClock, UnreadableDosClockIsIgnored) {
  for (const char* text : {"2026-13-40 25:00:00", "tomorrow", "2026-12-31 23:50:00 extra"}) {
    SCOPED_TRACE(text);
    int status = exit_status_of([text] {
      setenv("DOS_CLOCK", text, 1);
      dos_date_time now = clock_now();
      std::tm fields = calendar_fields(now);
      return std::abs(std::difftime(std::mktime(&fields), std::time(nullptr))) < 30 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
