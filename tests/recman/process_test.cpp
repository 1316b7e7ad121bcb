// A writer in one process and readers in another: readers never fail and see
// only whole commits; a writer killed mid-batch loses only that batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/recman/keyed_fixture.h"

namespace {

constexpr int words_per_page = 40;

void insert_page(std::uint32_t page) {
  for (int w = 0; w < words_per_page; ++w)
    insert_record(make_keydat(page, "w" + std::to_string(w), page % 3).data());
}

// Waits until the commit interval has passed, then marks a commit point.
void commit_now(keyed_file* file) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  keyed_file* files[] = {file};
  keyed_commit_point(files);
}

TEST(KeyedProcesses, ReaderSeesOnlyWholeCommitsWhileWriterWrites) {
  TempDir dir;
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

TEST(KeyedProcesses, KilledWriterLeavesExactlyTheCommittedRecords) {
  TempDir dir;
  std::string path = dir / "QS_WWWK.DAT";
  close_keyed_file(new_keyword_file(path));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    keyed_open_mode(0);
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    insert_page(0);
    insert_page(1);
    commit_now(file);
    insert_page(2);
    insert_record(make_keydat(3, "half", 0).data());
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();  // killed here, in the middle of the batch
    _exit(1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  close(ready[0]);
  close(ready[1]);

  keyed_open_mode(0);
  keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_EQ(count_records(), 2u * words_per_page);
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));
  EXPECT_EQ(get_u32(current_keydat(keydat::key_page).data(), keydat::page_number), 1u);
  // The file takes writes again.
  insert_page(2);
  EXPECT_EQ(count_records(), 3u * words_per_page);
  close_keyed_file(file);
}

}  // namespace
