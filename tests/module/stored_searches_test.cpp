// The searches kept for next-page links in long service: another process
// sees them once the host's commit point has passed, the oldest go beyond
// the bound, the daily cleanup removes those older than a day, and a link to
// a search no longer kept starts that search afresh.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "host/dos_clock.h"
#include "host/dos_date.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "module/lifecycle.h"
#include "module/stored_searches.h"
#include "tests/module/search_host.h"

namespace {

// A process of its own, forked before this one opens any keyed file, that
// counts the records of a file whenever it is asked.
class other_process {
 public:
  explicit other_process(std::string path) : path_(std::move(path)) {
    if (pipe(ask_) != 0 || pipe(answer_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    char command = 0;
    while (read(ask_[0], &command, 1) == 1 && command == 'c') {
      keyed_open_mode(-2);
      keyed_file* file = open_keyed_file(path_.c_str(), storedat::size);
      const std::uint32_t count = count_records();
      close_keyed_file(file);
      (void)!write(answer_[1], &count, sizeof count);
    }
    _exit(0);
  }
  ~other_process() {
    (void)!write(ask_[1], "q", 1);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  std::uint32_t records() {
    std::uint32_t count = ~0u;
    (void)!write(ask_[1], "c", 1);
    (void)!read(answer_[0], &count, sizeof count);
    return count;
  }

 private:
  std::string path_;
  int ask_[2] = {-1, -1};
  int answer_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The packed date and time `seconds` after the clock's now.
std::pair<std::uint16_t, std::uint16_t> clock_plus(long seconds) {
  const dos_date_time now = clock_now();
  std::tm fields = calendar_fields(now);
  const dos_date_time later = local_date_time(std::mktime(&fields) + seconds);
  return {pack_dos_date(later), pack_dos_time(later)};
}

class StoredSearches : public SearchHost {
 protected:
  void TearDown() override {
    qs::stored_search_limit = qs::stored_search_limit_default;
    SearchHost::TearDown();
  }
};

TEST_F(StoredSearches, CommittedAtTheCommitPointBoundedAndCleanedDaily) {
  setenv("QS_COMMIT_INTERVAL_MS", "0", 1);  // each idle call below is a commit point that commits
  other_process reader((root / "IDX" / "QS_WWWS.DAT").string());
  std::vector<indexed_page> pages;
  for (int i = 0; i < 12; ++i) pages.push_back({"www.example.com", "\\P" + std::to_string(i) + ".HTM", {"word"}});
  write_index(pages);
  start_search({{12, "5"}});
  qs::stored_search_limit = 3;

  const search_reply first = get("/search?Keyword=word");
  ASSERT_EQ(first.next_link, "/search?keyword=word&site=&index=2");
  EXPECT_EQ(reader.records(), 0u) << "not committed before the commit point";
  qs::idle_routine();
  EXPECT_EQ(reader.records(), 1u);

  // Searches 3 to 6: only the newest three stay. Each page that has a next
  // page stores one more.
  for (int i = 0; i < 4; ++i) get("/search?Keyword=word");
  qs::idle_routine();
  EXPECT_EQ(reader.records(), 3u);
  const search_reply second = get("/search?Keyword=word&Index=4");  // stores 7, removes 4
  EXPECT_NE(second.hits, first.hits);
  const search_reply removed = get("/search?Keyword=word&Index=3");  // stores 8
  EXPECT_EQ(removed.hits, first.hits) << "a removed search starts afresh";
  EXPECT_EQ(removed.next_link, "/search?keyword=word&site=&index=8");
  qs::idle_routine();
  EXPECT_EQ(reader.records(), 3u);

  const auto [date_now, time_now] = clock_plus(0);
  qs::remove_day_old_searches(date_now, time_now);
  qs::idle_routine();
  EXPECT_EQ(reader.records(), 3u) << "searches of today stay";
  const auto [date_later, time_later] = clock_plus(25 * 60 * 60);
  qs::remove_day_old_searches(date_later, time_later);
  qs::idle_routine();
  EXPECT_EQ(reader.records(), 0u) << "searches older than a day go";
  EXPECT_EQ(get("/search?Keyword=word&Index=8").hits, first.hits);
}

}  // namespace
