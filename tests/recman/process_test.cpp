// A writer in one process and readers in another: readers never fail and see
// only whole commits; a writer killed mid-batch loses only that batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/recman/timing.h"
#include "tests/recman/keyed_fixture.h"

namespace {

constexpr int words_per_page = 40;

void insert_page(std::uint32_t page) {
  for (int w = 0; w < words_per_page; ++w) insert_record(make_keydat(page, "w" + std::to_string(w), page % 3).data());
}

// Deletes the first count records of page along the page key.
void delete_page_records(std::uint32_t page, int count) {
  std::vector<std::uint8_t> key = number_key(page);
  for (int deleted = 0; deleted < count; ++deleted) {
    if (!qeqbtv(key.data(), keydat::key_page)) _exit(2);
    delete_record();
  }
}

// Marks a commit point, which commits (the fixture sets no commit interval,
// unless a test sets one).
void commit_now(keyed_file* file) {
  keyed_file* files[] = {file};
  keyed_commit_point(files);
}

TEST(KeyedProcesses, ReaderSeesOnlyWholeCommitsWhileWriterWrites) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  close_keyed_file(new_keyword_file(path));
  constexpr std::uint32_t pages = 150;

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    keyed_open_mode(-1);
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    for (std::uint32_t page = 0; page < pages; ++page) {
      insert_page(page);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      keyed_file* files[] = {file};
      keyed_commit_point(files);
    }
    close_keyed_file(file);
    _exit(0);
  }

  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  std::uint32_t last_count = 0;
  int status = 0;
  bool writing = true;
  while (writing) {
    writing = waitpid(writer, &status, WNOHANG) == 0;
    std::uint32_t count = count_records();
    ASSERT_EQ(count % words_per_page, 0u) << "a partial page became visible";
    ASSERT_GE(count, last_count);
    last_count = count;
    // The highest page seen is complete along the word-within-site key too.
    if (query_key(nullptr, keydat::key_page, key_query::last)) {
      KeyDat last = current_keydat(keydat::key_page);
      std::uint32_t page = get_u32(last.data(), keydat::page_number);
      std::vector<std::uint8_t> key = word_key("w39", page % 3);
      ASSERT_TRUE(qeqbtv(key.data(), keydat::key_word_site)) << "page " << page;
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(count_records(), pages * words_per_page);
  close_keyed_file(reader);
}

PageDat make_pagedat(std::uint32_t page) {
  PageDat record{};
  put_u32(record.data(), pagedat::page_number, page);
  put_text(record.data(), pagedat::site_url, pagedat::text_width, "site");
  return record;
}

DomainDat make_domaindat(std::uint32_t site) {
  DomainDat record{};
  put_text(record.data(), domaindat::site_url, domaindat::site_url_width, "site" + std::to_string(site));
  put_u32(record.data(), domaindat::site_number, site);
  return record;
}

// A commit point commits the files in the order given: a reader that finds a
// page record always finds that page's site and keywords too.
TEST(KeyedProcesses, CommitPointCommitsFilesInTheOrderGiven) {
  temp_directory dir;
  const std::string domain_path = dir / "QS_WWWD.DAT", keyword_path = dir / "QS_WWWK.DAT",
                    page_path = dir / "QS_WWWP.DAT";
  create_index_file(domain_path.c_str(), domain_file_spec());
  create_index_file(keyword_path.c_str(), keyword_file_spec());
  create_index_file(page_path.c_str(), page_file_spec());
  constexpr std::uint32_t pages = 200;

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Synced commits take long enough that a wrong order shows.
    keyed_open_mode(0);
    keyed_file* domain = open_keyed_file(domain_path.c_str(), domaindat::size);
    keyed_file* keyword = open_keyed_file(keyword_path.c_str(), keydat::size);
    keyed_file* page = open_keyed_file(page_path.c_str(), pagedat::size);
    for (std::uint32_t number = 0; number < pages; ++number) {
      select_keyed_file(domain);
      insert_record(make_domaindat(number).data());
      select_keyed_file(keyword);
      insert_page(number);
      select_keyed_file(page);
      insert_record(make_pagedat(number).data());
      reselect_keyed_file();
      reselect_keyed_file();
      reselect_keyed_file();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      keyed_file* const in_order[] = {domain, keyword, page};
      keyed_commit_point(in_order);
    }
    close_keyed_file(domain);
    close_keyed_file(keyword);
    close_keyed_file(page);
    _exit(0);
  }

  keyed_open_mode(-2);
  keyed_file* domain = open_keyed_file(domain_path.c_str(), domaindat::size);
  keyed_file* keyword = open_keyed_file(keyword_path.c_str(), keydat::size);
  keyed_file* page = open_keyed_file(page_path.c_str(), pagedat::size);
  int status = 0;
  int pages_seen = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    select_keyed_file(page);
    bool any = query_key(nullptr, pagedat::key_page, key_query::last);
    PageDat last{};
    if (any) read_at_position(last.data(), record_position(), pagedat::key_page);
    reselect_keyed_file();
    if (!any) continue;
    ++pages_seen;
    std::uint32_t number = get_u32(last.data(), pagedat::page_number);
    select_keyed_file(keyword);
    std::vector<std::uint8_t> key = page_word_key(number, "w" + std::to_string(words_per_page - 1));
    ASSERT_TRUE(qeqbtv(key.data(), keydat::key_page_word)) << "page " << number << " before its keywords";
    reselect_keyed_file();
    select_keyed_file(domain);
    key = number_key(number);
    ASSERT_TRUE(qeqbtv(key.data(), domaindat::key_number)) << "page " << number << " before its site";
    reselect_keyed_file();
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(pages_seen, 0);
  select_keyed_file(page);
  EXPECT_EQ(count_records(), pages);
  reselect_keyed_file();
  close_keyed_file(domain);
  close_keyed_file(keyword);
  close_keyed_file(page);
}

// A program that opens a file the moment another one creates it (the module
// starting while the indexer makes a missing index file) finds it whole.
TEST(KeyedProcesses, AFileBeingCreatedIsNeverSeenHalfMade) {
  temp_directory dir;
  constexpr int files = 40;
  auto name = [&dir](int n) { return dir / ("F" + std::to_string(n) + ".DAT"); };
  pid_t opener = fork();
  ASSERT_GE(opener, 0);
  if (opener == 0) {
    keyed_open_mode(-2);
    for (int n = 0; n < files; ++n) {
      while (!std::filesystem::exists(name(n))) std::this_thread::yield();
      keyed_file* file = open_keyed_file(name(n).c_str(), keydat::size);
      if (count_records() != 0) _exit(1);
      close_keyed_file(file);
    }
    _exit(0);
  }
  for (int n = 0; n < files; ++n) create_index_file(name(n).c_str(), keyword_file_spec());
  int status = 0;
  waitpid(opener, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_whole(dir / "CATASTRO.TXT");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".new") << "left behind: " << entry.path();
}

TEST(KeyedProcesses, KilledWriterLeavesExactlyTheCommittedRecords) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  close_keyed_file(new_keyword_file(path));
  kill_writer_after([&] {
    keyed_open_mode(0);
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    insert_page(0);
    insert_page(1);
    delete_page_records(0, 5);
    commit_now(file);
    insert_page(2);
    delete_page_records(1, 3);
    insert_record(make_keydat(3, "half", 0).data());
  });
  if (HasFatalFailure()) return;

  constexpr std::uint32_t committed = 2 * words_per_page - 5;
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_EQ(count_records(), committed);
  EXPECT_EQ(records_on_walk(), committed);
  close_keyed_file(reader);
  keyed_open_mode(0);
  keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_EQ(count_records(), committed);
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));
  EXPECT_EQ(get_u32(current_keydat(keydat::key_page).data(), keydat::page_number), 1u);
  // The file takes writes again.
  insert_page(2);
  EXPECT_EQ(count_records(), committed + words_per_page);
  close_keyed_file(file);
  keyed_open_mode(-2);
  reader = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_EQ(count_records(), committed + words_per_page);
  EXPECT_EQ(records_on_walk(), committed + words_per_page);
  close_keyed_file(reader);
}

// A program with commit points of its own for different files (the host's:
// the module's files at each tick, then its generic database) has each file
// committed once its own interval has passed, however often the others are.
TEST(KeyedCommitPoints, EachFileKeepsItsOwnInterval) {
  // The interval is read once per process: ctest runs each test in its own.
  setenv("QS_COMMIT_INTERVAL_MS", "200", 1);
  if (commit_interval() != std::chrono::milliseconds(200)) GTEST_SKIP() << "the commit interval was read before";
  temp_directory dir;
  const std::string quiet_path = dir / "QUIET.DAT";
  keyed_file* busy = new_keyword_file(dir / "BUSY.DAT");
  keyed_file* quiet = new_keyword_file(quiet_path);
  insert_record(make_keydat(1, "quiet", 0).data());
  for (std::uint32_t page = 0; page < 8; ++page) {
    select_keyed_file(busy);
    insert_record(make_keydat(page, "busy", 0).data());
    commit_now(busy);
    reselect_keyed_file();
    commit_now(quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run_in_other_process([&] {
    keyed_open_mode(-2);
    open_keyed_file(quiet_path.c_str(), keydat::size);
    if (count_records() != 1) _exit(1);
  });
  close_keyed_file(quiet);
  close_keyed_file(busy);
  keyed_open_mode(0);
}

}  // namespace
