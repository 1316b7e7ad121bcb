// The keys with duplicates across many commits, so that runs are merged into
// levels one and two, each merge over several commits and some finished by a
// close: inserts, deletes (also while walking) and key changes checked
// against a plain model of the file, through the writer and through a reader
// beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/recman/keyed_fixture.h"

namespace {

std::uint32_t page_of(const KeyDat& record) { return get_u32(record.data(), keydat::page_number); }
std::uint32_t site_of(const KeyDat& record) { return get_u32(record.data(), keydat::site_number); }
std::string folded_word(const KeyDat& record) {
  std::string word(get_text(record.data(), keydat::keyword, keydat::keyword_width));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

using sort_key = std::tuple<std::uint32_t, std::string, std::uint32_t>;

// Each key's order as the file defines it; equal values by position.
sort_key key_order(int key_number, const KeyDat& record) {
  switch (key_number) {
    case keydat::key_page:
      return {page_of(record), "", 0};
    case keydat::key_word:
      return {0, folded_word(record), 0};
    case keydat::key_page_word:
      return {page_of(record), folded_word(record), 0};
    default:
      return {0, folded_word(record), site_of(record)};
  }
}

using model = std::map<std::uint32_t, KeyDat>;  // position -> record

std::vector<std::uint32_t> expected_walk(const model& records, int key_number) {
  std::vector<std::pair<sort_key, std::uint32_t>> order;
  for (const auto& [position, record] : records) order.emplace_back(key_order(key_number, record), position);
  std::sort(order.begin(), order.end());
  std::vector<std::uint32_t> positions;
  for (const auto& entry : order) positions.push_back(entry.second);
  return positions;
}

std::vector<std::uint32_t> walk_from_first(int key_number) {
  std::vector<std::uint32_t> positions;
  for (bool found = query_key(nullptr, key_number, key_query::first); found; found = query_step())
    positions.push_back(record_position());
  return positions;
}

// Every key walked whole, its last record, and each page's equal query on
// the page key, against the model.
void expect_file_holds(const model& records) {
  EXPECT_EQ(count_records(), records.size());
  for (int key_number = 0; key_number < 4; ++key_number) {
    SCOPED_TRACE("key " + std::to_string(key_number));
    std::vector<std::uint32_t> expected = expected_walk(records, key_number);
    ASSERT_EQ(walk_from_first(key_number), expected);
    ASSERT_EQ(query_key(nullptr, key_number, key_query::last), !expected.empty());
    if (!expected.empty()) {
      EXPECT_EQ(record_position(), expected.back());
    }
  }
  for (std::uint32_t page = 0; page < 30; ++page) {
    std::vector<std::uint32_t> expected;
    for (std::uint32_t position : expected_walk(records, keydat::key_page))
      if (page_of(records.at(position)) == page) expected.push_back(position);
    std::vector<std::uint8_t> key = number_key(page);
    std::vector<std::uint32_t> seen;
    for (bool found = qeqbtv(key.data(), keydat::key_page); found && page_of(current_keydat(0)) == page;
         found = query_step())
      seen.push_back(record_position());
    EXPECT_EQ(seen, expected) << "page " << page;
  }
}

TEST(KeyedRuns, ManyCommitsOfInsertsDeletesAndChangesKeepEveryKeysOrder) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWK.DAT";
  keyed_file* writer = new_keyword_file(path);
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  keyed_open_mode(0);
  select_keyed_file(writer);

  const std::vector<std::string> words = {"apple", "Apple", "b", "bee", "BEES", "cat", "zebra", "z", "mid", "q"};
  std::mt19937 random(12);
  auto pick = [&random](std::size_t below) { return static_cast<std::size_t>(random() % below); };
  model records;
  auto random_record = [&]() {
    auto it = records.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(pick(records.size())));
    return it;
  };
  keyed_file* order[] = {writer};
  for (int commit = 1; commit <= 80; ++commit) {
    for (int op = 0; op < 30; ++op) {
      std::size_t what = pick(10);
      if (what < 6 || records.size() < 5) {
        KeyDat record = make_keydat(static_cast<std::uint32_t>(pick(30)), words[pick(words.size())],
                                    static_cast<std::uint32_t>(pick(3)));
        bool taken = std::any_of(records.begin(), records.end(), [&](const auto& held) {
          return key_order(keydat::key_page_word, held.second) == key_order(keydat::key_page_word, record);
        });
        if (taken) continue;
        insert_record(record.data());
        records[record_position()] = record;
      } else if (what < 8) {
        auto victim = random_record();
        ASSERT_TRUE(read_at_position(nullptr, victim->first, keydat::key_word));
        delete_record();
        records.erase(victim);
      } else {
        // A new site changes the word-and-site key alone.
        auto changed = random_record();
        ASSERT_TRUE(read_at_position(nullptr, changed->first, keydat::key_word_site));
        put_u32(changed->second.data(), keydat::site_number, (site_of(changed->second) + 1) % 3);
        update_sized_record(changed->second.data(), keydat::size);
      }
    }
    if (commit % 10 == 0) {
      // A walk that deletes every third record of a word.
      const std::string word = words[pick(words.size())];
      std::vector<std::uint8_t> key = word_key(word);
      int step = 0;
      for (bool found = qeqbtv(key.data(), keydat::key_word); found; found = query_step()) {
        KeyDat record = current_keydat(keydat::key_word);
        if (folded_word(record) != folded_word(make_keydat(0, word, 0))) break;
        if (++step % 3 != 0) continue;
        records.erase(record_position());
        delete_record();
      }
    }
    if (commit % 7 == 0) {
      // A loop that deletes the first record of a key again and again: the
      // later inserts land below and above what it deleted.
      const int key_number = static_cast<int>(pick(4));
      for (int deleted = 0; deleted < 6 && query_key(nullptr, key_number, key_query::first); ++deleted) {
        ASSERT_EQ(record_position(), expected_walk(records, key_number).front());
        records.erase(record_position());
        delete_record();
      }
      // A record below what the loop deleted, on every key: the first query
      // must find it.
      KeyDat lowest = make_keydat(0, "a" + std::to_string(commit), 0);
      insert_record(lowest.data());
      records[record_position()] = lowest;
      ASSERT_TRUE(query_key(nullptr, key_number, key_query::first));
      EXPECT_EQ(record_position(), expected_walk(records, key_number).front());
    }
    if (commit % 8 == 0) {
      SCOPED_TRACE("writer before commit " + std::to_string(commit));
      expect_file_holds(records);
    }
    keyed_commit_point(order);
    if (commit == 44) {
      // A close finishes the merges under way; the next writer goes on.
      close_keyed_file(writer);
      writer = open_keyed_file(path.c_str(), keydat::size);
      order[0] = writer;
    }
    if (commit % 8 == 0 || commit == 79) {
      SCOPED_TRACE("reader after commit " + std::to_string(commit));
      select_keyed_file(reader);
      expect_file_holds(records);
      reselect_keyed_file();
    }
  }
  close_keyed_file(writer);
  select_keyed_file(reader);
  expect_file_holds(records);
  close_keyed_file(reader);
}

// A batch large enough to be sorted and encoded off the writer's thread,
// with changes of committed records and a read in the middle of it (which
// sorts the part of the batch before it in), committed whole.
TEST(KeyedRuns, ALargeBatchWithChangesAndReadsKeepsEveryKeysOrder) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWK.DAT";
  keyed_file* writer = new_keyword_file(path);
  keyed_file* order[] = {writer};
  const std::vector<std::string> words = {"apple", "b", "bee", "bees", "cat", "zebra", "z", "mid", "q"};
  auto record_number = [&words](std::uint32_t i) { return make_keydat(i / 9, words[i % 9], i % 3); };
  model records;
  for (std::uint32_t i = 0; i < 300; ++i) {
    insert_record(record_number(i).data());
    records[record_position()] = record_number(i);
  }
  keyed_commit_point(order);

  std::vector<std::uint32_t> numbers(10000);
  for (std::uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = 300 + i;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    insert_record(record_number(numbers[n]).data());
    records[record_position()] = record_number(numbers[n]);
    if (n == numbers.size() / 2) {
      ASSERT_TRUE(query_key(nullptr, keydat::key_word, key_query::first));
      EXPECT_EQ(record_position(), expected_walk(records, keydat::key_word).front());
    }
  }
  for (std::uint32_t position = 1; position <= 300; position += 6) {
    ASSERT_TRUE(read_at_position(nullptr, position, keydat::key_page));
    delete_record();
    records.erase(position);
  }
  for (std::uint32_t position = 4; position <= 300; position += 6) {
    ASSERT_TRUE(read_at_position(nullptr, position, keydat::key_word_site));
    KeyDat& record = records.at(position);
    put_u32(record.data(), keydat::site_number, (site_of(record) + 1) % 3);
    update_sized_record(record.data(), keydat::size);
  }
  keyed_commit_point(order);
  expect_file_holds(records);
  close_keyed_file(writer);
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  expect_file_holds(records);
  close_keyed_file(reader);
  keyed_open_mode(0);
}

// The count a query of the committed file gives.
int count_in_file(const std::string& path, const char* query) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, query, -1, &count, nullptr);
  int counted = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
  sqlite3_finalize(count);
  sqlite3_close(db);
  return counted;
}

// Blocks that belong to no listed run: those of merges under way.
int unlisted_blocks(const std::string& path) {
  return count_in_file(path,
                       "SELECT count(*) FROM blocks WHERE NOT EXISTS "
                       "(SELECT 1 FROM runs WHERE runs.key = blocks.key AND runs.run = blocks.run)");
}

// A close whose own commit fills a level merges it: the file is left with
// no full level and no blocks of a merge under way, and holds every record.
TEST(KeyedRuns, ACloseThatFillsALevelMergesIt) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWK.DAT";
  keyed_file* writer = new_keyword_file(path);
  keyed_file* const order[] = {writer};
  const std::vector<std::string> words = {"a", "b", "c", "d", "e", "f", "g"};
  model records;
  constexpr std::uint32_t per_commit = 300, commits = 8;
  for (std::uint32_t i = 0; i < per_commit * commits; ++i) {
    KeyDat record = make_keydat(i / 7, words[(i * 3) % words.size()], i % 2);
    insert_record(record.data());
    records[record_position()] = record;
    // The eighth batch is committed by the close.
    if ((i + 1) % per_commit == 0 && i + 1 < per_commit * commits) keyed_commit_point(order);
  }
  close_keyed_file(writer);
  EXPECT_EQ(unlisted_blocks(path), 0);
  EXPECT_EQ(count_in_file(path, "SELECT count(*) FROM runs WHERE level = 0"), 0);
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  expect_file_holds(records);
  close_keyed_file(reader);
  keyed_open_mode(0);
}

// A writer killed while a merge is under way leaves the merge's blocks
// unlisted; the next writer's commit sweeps them and the file holds exactly
// the committed records.
TEST(KeyedRuns, WriterKilledInAMergeLeavesTheCommittedRecords) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWK.DAT";
  close_keyed_file(new_keyword_file(path));
  const std::vector<std::string> words = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                          "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
  auto record_number = [&words](std::uint32_t i) { return make_keydat(i / 20, words[(i * 7) % 20], i % 3); };
  constexpr std::uint32_t per_commit = 400, commits = 12;
  kill_writer_after([&] {
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    keyed_file* const order[] = {file};
    for (std::uint32_t i = 0; i < per_commit * commits; ++i) {
      insert_record(record_number(i).data());
      if ((i + 1) % per_commit == 0) keyed_commit_point(order);
    }
    insert_record(record_number(per_commit * commits).data());  // not committed
  });
  if (HasFatalFailure()) return;
  EXPECT_GT(unlisted_blocks(path), 0);

  model records;
  for (std::uint32_t i = 0; i < per_commit * commits; ++i) records[i + 1] = record_number(i);
  keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
  expect_file_holds(records);
  KeyDat more = make_keydat(999, "more", 1);
  insert_record(more.data());
  records[record_position()] = more;
  close_keyed_file(file);
  EXPECT_EQ(unlisted_blocks(path), 0);
  keyed_open_mode(-2);
  file = open_keyed_file(path.c_str(), keydat::size);
  expect_file_holds(records);
  close_keyed_file(file);
  keyed_open_mode(0);
}

// Another program's commit while a merge is under way: the writer gives the
// merge up (the other program swept its blocks) and goes on, and the file
// holds every committed record, the writer's and the other program's.
TEST(KeyedRuns, AnotherProgramsCommitInAMergeLeavesEveryRecord) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWK.DAT";
  keyed_file* writer = new_keyword_file(path);
  keyed_file* const order[] = {writer};
  const std::vector<std::string> words = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                          "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
  model records;
  constexpr std::uint32_t per_commit = 400;
  auto insert_commits = [&](std::uint32_t from, std::uint32_t commits) {
    for (std::uint32_t i = from; i < from + per_commit * commits; ++i) {
      KeyDat record = make_keydat(i / 20, words[(i * 7) % 20], i % 3);
      insert_record(record.data());
      records[record_position()] = record;
      if ((i + 1) % per_commit == 0) keyed_commit_point(order);
    }
  };
  // The eighth commit starts a merge of each word key; the next ones go on.
  insert_commits(0, 12);
  EXPECT_GT(unlisted_blocks(path), 0);
  const KeyDat other = make_keydat(999, "other", 2);
  run_in_other_process([&] {
    keyed_open_mode(-1);
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    insert_record(other.data());
    close_keyed_file(file);
  });
  if (HasFatalFailure()) return;
  insert_commits(per_commit * 12, 9);
  std::vector<std::uint8_t> key = word_key("other", 2);
  ASSERT_TRUE(qeqbtv(key.data(), keydat::key_word_site));
  records[record_position()] = other;
  expect_file_holds(records);
  close_keyed_file(writer);
  EXPECT_EQ(unlisted_blocks(path), 0);
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  expect_file_holds(records);
  close_keyed_file(reader);
  keyed_open_mode(0);
}

}  // namespace
