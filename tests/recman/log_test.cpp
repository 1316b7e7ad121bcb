// A writer's log stays bounded while another program keeps the file open,
// as the host keeps the index open while the indexer runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

TEST(KeyedLog, CommitPointsFoldTheLogAndCloseEmptiesIt) {
  temp_directory dir;
  std::string path = dir / "GENERIC.DAT";
  std::vector<std::uint8_t> spec = generic_spec();
  create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
  keyed_file* reader = idle_reader(path);
  keyed_open_mode(0);
  keyed_file* writer = open_keyed_file(path.c_str(), record_length);

  // Four times the limit, one record per commit.
  std::uintmax_t largest = 0;
  for (int n = 0; n < 4 * static_cast<int>(log_limit / record_length); ++n) {
    std::vector<std::uint8_t> record = generic_record("user" + std::to_string(n), "QS_WWW", record_length, 0x5A);
    insert_sized_record(record.data(), record_length);
    keyed_file* files[] = {writer};
    keyed_commit_point(files);
    largest = std::max(largest, log_size(path));
  }
  // The limit, its frames' headers and the commit that crossed it.
  EXPECT_LE(largest, log_limit + log_limit / 100 + record_length);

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

}  // namespace
