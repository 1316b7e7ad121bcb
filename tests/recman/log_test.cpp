// A writer's log stays bounded while another program keeps the file open,
// as the host keeps the index open while the indexer runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/recman/read_session.h"
#include "tests/recman/keyed_fixture.h"

namespace {

constexpr int record_length = 60000;
constexpr std::uintmax_t log_limit = 8u << 20;

std::uintmax_t log_size(const std::string& path) {
  std::error_code missing;
  std::uintmax_t size = std::filesystem::file_size(path + "-wal", missing);
  return missing ? 0 : size;
}

// A reader that has read once and now sits idle, holding the file open.
keyed_file* idle_reader(const std::string& path) {
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), record_length);
  count_records();
  return reader;
}

void create_generic_file(const std::string& path) {
  std::vector<std::uint8_t> spec = generic_spec();
  create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
}

// Writes four times the limit through writer, one record per commit, and
// returns the largest size the log reached.
std::uintmax_t largest_log_of_writes(keyed_file* writer, const std::string& path) {
  std::uintmax_t largest = 0;
  for (int n = 0; n < 4 * static_cast<int>(log_limit / record_length); ++n) {
    std::vector<std::uint8_t> record = generic_record("user" + std::to_string(n), "QS_WWW", record_length, 0x5A);
    insert_sized_record(record.data(), record_length);
    keyed_file* files[] = {writer};
    keyed_commit_point(files);
    largest = std::max(largest, log_size(path));
  }
  return largest;
}

// The limit, its frames' headers and the commit that crossed it.
constexpr std::uintmax_t largest_bounded_log = log_limit + log_limit / 100 + record_length;

TEST(KeyedLog, CommitPointsFoldTheLogAndCloseEmptiesIt) {
  temp_directory dir;
  std::string path = dir / "GENERIC.DAT";
  create_generic_file(path);
  keyed_file* reader = idle_reader(path);
  keyed_open_mode(0);
  keyed_file* writer = open_keyed_file(path.c_str(), record_length);
  EXPECT_LE(largest_log_of_writes(writer, path), largest_bounded_log);

  close_keyed_file(writer);
  EXPECT_EQ(log_size(path), 0u) << "the writer's close left its log beside an idle reader";
  select_keyed_file(reader);
  EXPECT_EQ(count_records(), 4 * (log_limit / record_length));
  close_keyed_file(reader);
}

// The writer's close folds everything into the file, which is then whole
// by itself, and leaves the emptied log and its index in place: the next
// writer reuses them instead of creating both afresh.
TEST(KeyedLog, CloseLeavesTheFileWholeAndItsEmptyLogForTheNextWriter) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  std::string copy = dir / "COPY.DAT";
  close_keyed_file(new_keyword_file(path));
  std::uintmax_t log_identity = 0, index_identity = 0;
  for (int run = 0; run < 3; ++run) {
    keyed_open_mode(0);
    keyed_file* writer = open_keyed_file(path.c_str(), keydat::size);
    for (int n = 0; n < 50; ++n) insert_record(make_keydat(100 * run + n, "word" + std::to_string(n), 1).data());
    close_keyed_file(writer);

    SCOPED_TRACE("run " + std::to_string(run));
    struct stat log_status;
    struct stat index_status;
    ASSERT_EQ(stat((path + "-wal").c_str(), &log_status), 0) << "the close removed the log";
    ASSERT_EQ(stat((path + "-shm").c_str(), &index_status), 0) << "the close removed the log's index";
    EXPECT_EQ(log_status.st_size, 0);
    if (run > 0) {
      EXPECT_EQ(log_status.st_ino, log_identity) << "the log was made afresh";
      EXPECT_EQ(index_status.st_ino, index_identity) << "the log's index was made afresh";
    }
    log_identity = log_status.st_ino;
    index_identity = index_status.st_ino;

    // The file alone, without its log, holds every record written.
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    keyed_open_mode(-2);
    keyed_file* reader = open_keyed_file(copy.c_str(), keydat::size);
    EXPECT_EQ(count_records(), 50u * (run + 1));
    EXPECT_EQ(records_on_walk(), 50u * (run + 1));
    close_keyed_file(reader);
    std::filesystem::remove(copy);
  }
}

// A server's reader keeps its snapshot from call to call and lets it go at
// every tick, so it is always a little behind the writer's last commit: the
// log still folds, the writer waiting for the reader when it must.
TEST(KeyedLog, AReaderKeepingSnapshotsBetweenTicksHoldsNoLogBack) {
  temp_directory dir;
  std::string path = dir / "GENERIC.DAT";
  create_generic_file(path);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    keyed_open_mode(-2);
    open_keyed_file(path.c_str(), record_length);
    keyed_read_sessions_keep(true);
    for (;;) {
      for (int call = 0; call < 10; ++call) {
        keyed_read_session_begin();
        count_records();
        keyed_read_session_end();
        usleep(1000);
      }
      keyed_read_session_release();
    }
  }
  keyed_open_mode(0);
  keyed_file* writer = open_keyed_file(path.c_str(), record_length);
  const std::uintmax_t largest = largest_log_of_writes(writer, path);
  close_keyed_file(writer);
  const std::uintmax_t left = log_size(path);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  // A machine busy enough to keep the reader from its next snapshot for the
  // whole wait costs one fold: the next comes a limit's worth later.
  EXPECT_LE(largest, 2 * largest_bounded_log);
  EXPECT_LE(left, largest_bounded_log);
}

}  // namespace
