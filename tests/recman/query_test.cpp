// Key queries and walks over real keyword and page files: key order of each
// key shape, duplicates, positions, paths, nesting, variable-length records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/spec_block.h"
#include "platform/recman/read_session.h"
#include "tests/recman/keyed_fixture.h"

namespace {

struct inserted_word {
  std::uint32_t page;
  std::string word;
  std::uint32_t site;
};

// Inserted in this order; expected walks name them by index.
const std::vector<inserted_word> words = {
    {5, "apple", 1},     {3, "Banana", 2}, {5, "banana", 1}, {1, "APPLE", 2}, {3, "apples", 1},
    {0, "\xE9t\xE9", 1}, {2, "zebra", 2},  {9, "Zeb", 1},    {4, "[x", 1},    {4, "\x80x", 2},
};

std::string describe(const KeyDat& record) {
  return std::to_string(get_u32(record.data(), keydat::page_number)) + "/" +
         std::string(get_text(record.data(), keydat::keyword, keydat::keyword_width)) + "/" +
         std::to_string(get_u32(record.data(), keydat::site_number));
}

std::string describe(int index) {
  return describe(make_keydat(words[index].page, words[index].word, words[index].site));
}

// The records from the current one to the end of the key path.
std::vector<std::string> walk(int key_number) {
  std::vector<std::string> seen;
  do seen.push_back(describe(current_keydat(key_number)));
  while (query_step());
  return seen;
}

std::vector<std::string> described(const std::vector<int>& indexes) {
  std::vector<std::string> out;
  for (int index : indexes) out.push_back(describe(index));
  return out;
}

class KeywordFile : public testing::Test {
 protected:
  void SetUp() override {
    file = new_keyword_file(dir / "QS_WWWK.DAT");
    for (const inserted_word& w : words) {
      KeyDat record = make_keydat(w.page, w.word, w.site);
      insert_record(record.data());
    }
  }
  void TearDown() override { close_keyed_file(file); }
  temp_directory dir;
  keyed_file* file = nullptr;
};

struct query_case {
  const char* name;
  int key_number;
  key_query how;
  std::vector<std::uint8_t> key;
  std::vector<int> expected;  // the walk from the record found; empty: not found
};

// Every query shape on every key of the words above.
std::vector<query_case> query_cases() {
  const std::vector<int> by_page = {5, 3, 6, 1, 4, 8, 9, 0, 2, 7};
  const std::vector<int> by_word = {0, 3, 4, 1, 2, 7, 6, 8, 9, 5};
  const std::vector<int> by_page_word = {5, 3, 6, 4, 1, 8, 9, 0, 2, 7};
  const std::vector<int> by_word_site = {0, 3, 4, 2, 1, 7, 6, 8, 9, 5};
  auto from = [](const std::vector<int>& order, int index) {
    return std::vector<int>(std::find(order.begin(), order.end(), index), order.end());
  };
  const std::vector<query_case> cases = {
      {"page first", keydat::key_page, key_query::first, {}, by_page},
      {"page last", keydat::key_page, key_query::last, {}, {7}},
      {"page equal, duplicates in insertion order", keydat::key_page, key_query::equal, number_key(3),
       from(by_page, 1)},
      {"page greater", keydat::key_page, key_query::greater, number_key(5), {7}},
      {"page equal missing", keydat::key_page, key_query::equal, number_key(6), {}},
      {"page greater than all", keydat::key_page, key_query::greater, number_key(9), {}},
      {"word first", keydat::key_word, key_query::first, {}, by_word},
      {"word last: 0x80-0xFF by value", keydat::key_word, key_query::last, {}, {5}},
      {"word equal folds case", keydat::key_word, key_query::equal, word_key("aPPle"), by_word},
      {"word equal is not a prefix", keydat::key_word, key_query::equal, word_key("appl"), {}},
      {"word greater skips equal", keydat::key_word, key_query::greater, word_key("APPLE"), from(by_word, 4)},
      {"word greater from a prefix", keydat::key_word, key_query::greater, word_key("b"), from(by_word, 1)},
      {"word greater: only a-z fold", keydat::key_word, key_query::greater, word_key("zebra"), from(by_word, 8)},
      {"word greater than 0x80", keydat::key_word, key_query::greater, word_key("\x80x"), {5}},
      {"page and word equal", keydat::key_page_word, key_query::equal, page_word_key(5, "BANANA"),
       from(by_page_word, 2)},
      {"page and word greater", keydat::key_page_word, key_query::greater, page_word_key(3, "b"),
       from(by_page_word, 1)},
      {"page and word first", keydat::key_page_word, key_query::first, {}, by_page_word},
      {"word then site: site before insertion", keydat::key_word_site, key_query::equal, word_key("banana", 2),
       from(by_word_site, 1)},
      {"word then site greater", keydat::key_word_site, key_query::greater, word_key("banana", 0),
       from(by_word_site, 2)},
      {"word then site missing site", keydat::key_word_site, key_query::equal, word_key("zeb", 2), {}},
      {"word then site last", keydat::key_word_site, key_query::last, {}, {5}},
  };
  return cases;
}

void expect_query_cases() {
  for (const query_case& c : query_cases()) {
    SCOPED_TRACE(c.name);
    bool found = query_key(c.key.empty() ? nullptr : c.key.data(), c.key_number, c.how);
    ASSERT_EQ(found, !c.expected.empty());
    if (found) {
      EXPECT_EQ(walk(c.key_number), described(c.expected));
    }
  }
}

TEST_F(KeywordFile, EachQueryOnEachKeyWalksInKeyOrder) { expect_query_cases(); }

// A reader answers a query it asked in an earlier session, on an unchanged
// file, from what that one found: the walk from there must be the same.
TEST_F(KeywordFile, AReaderAskingAgainInLaterSessionsWalksTheSame) {
  close_keyed_file(file);
  keyed_open_mode(-2);
  file = open_keyed_file((dir / "QS_WWWK.DAT").c_str(), keydat::size);
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    keyed_read_session_begin();
    expect_query_cases();
    keyed_read_session_end();
  }
}

// A run remembers its last seek: one that sought past an entry (the step
// from the last record) must not answer a later seek at that entry itself
// (the query for the last).
TEST_F(KeywordFile, TheLastRecordIsFoundAgainAfterAStepPastIt) {
  keyed_file* files[] = {file};
  keyed_commit_point(files);  // the records now lie in a run
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));
  const std::uint32_t last = record_position();
  ASSERT_TRUE(qeqbtv(number_key(3).data(), keydat::key_page));
  KeyDat record{};
  ASSERT_TRUE(read_at_position(record.data(), last, keydat::key_page));
  EXPECT_FALSE(query_step());
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));
  EXPECT_EQ(record_position(), last);
  EXPECT_EQ(describe(current_keydat(keydat::key_page)), describe(7));
}

TEST_F(KeywordFile, QueryWithoutKeyKeepsTheCurrentValue) {
  std::vector<std::uint8_t> key = word_key("apples");
  ASSERT_TRUE(qeqbtv(key.data(), keydat::key_word));
  ASSERT_TRUE(query_step());  // now on Banana
  ASSERT_TRUE(qeqbtv(nullptr, keydat::key_word));
  EXPECT_EQ(describe(current_keydat(keydat::key_word)), describe(1));
  // Another key: the value comes from the current record (Banana, page 3).
  ASSERT_TRUE(qeqbtv(nullptr, keydat::key_page));
  EXPECT_EQ(describe(current_keydat(keydat::key_page)), describe(1));
  ASSERT_TRUE(qgtbtv(nullptr, keydat::key_page));
  EXPECT_EQ(describe(current_keydat(keydat::key_page)), describe(8));
}

TEST_F(KeywordFile, ReadAtPositionReestablishesThePath) {
  std::vector<std::uint8_t> key = word_key("apples");
  ASSERT_TRUE(qeqbtv(key.data(), keydat::key_word));
  std::uint32_t apples = record_position();
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));  // path elsewhere

  KeyDat record{};
  ASSERT_TRUE(restore_position(record.data(), apples, keydat::key_word));
  EXPECT_EQ(describe(record), describe(4));
  ASSERT_TRUE(query_step());
  EXPECT_EQ(describe(current_keydat(keydat::key_word)), describe(1));

  // The same record along the page key: the step follows page order.
  ASSERT_TRUE(read_at_position(nullptr, apples, keydat::key_page));
  ASSERT_TRUE(query_step());
  EXPECT_EQ(describe(current_keydat(keydat::key_page)), describe(8));

  // A deleted record cannot be read; the buffer stays as it was.
  ASSERT_TRUE(read_at_position(nullptr, apples, keydat::key_word));
  delete_record();
  KeyDat untouched = make_keydat(77, "untouched", 7);
  EXPECT_FALSE(read_at_position(untouched.data(), apples, keydat::key_word));
  EXPECT_EQ(describe(untouched), "77/untouched/7");
}

TEST_F(KeywordFile, WalksThatDeleteGoOnAfterTheDeletedRecord) {
  // Step after each delete: every other record along the word key goes.
  ASSERT_TRUE(query_key(nullptr, keydat::key_word, key_query::first));
  bool remove = true;
  do {
    if (remove) delete_record();
    remove = !remove;
  } while (query_step());
  EXPECT_EQ(count_records(), 5u);
  ASSERT_TRUE(query_key(nullptr, keydat::key_word, key_query::first));
  EXPECT_EQ(walk(keydat::key_word), described({3, 1, 7, 8, 5}));

  // Ask afresh after each delete until the file is empty.
  std::uint32_t deleted = 0;
  while (query_key(nullptr, keydat::key_page, key_query::first)) {
    delete_record();
    ++deleted;
  }
  EXPECT_EQ(deleted, 5u);
  EXPECT_EQ(count_records(), 0u);
}

TEST_F(KeywordFile, PositionsAreNeverReused) {
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));
  std::uint32_t last = record_position();
  delete_record();
  close_keyed_file(file);
  file = open_keyed_file((dir / "QS_WWWK.DAT").c_str(), keydat::size);
  KeyDat record = make_keydat(9, "zeb", 1);
  insert_record(record.data());
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::last));
  EXPECT_GT(record_position(), last);
  // Equal keys keep insertion order across the delete.
  std::vector<std::uint8_t> key = number_key(9);
  ASSERT_TRUE(qeqbtv(key.data(), keydat::key_page));
  EXPECT_EQ(walk(keydat::key_page), std::vector<std::string>{"9/zeb/1"});
}

// The count is stored with the records: a reader sees the last commit's,
// the writer its own, through inserts, deletes and reopening.
TEST_F(KeywordFile, CountFollowsInsertsAndDeletesAcrossCommits) {
  const std::string path = dir / "QS_WWWK.DAT";
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_EQ(count_records(), 0u);  // the writer has not committed
  select_keyed_file(file);
  EXPECT_EQ(count_records(), words.size());
  close_keyed_file(file);
  select_keyed_file(reader);
  EXPECT_EQ(count_records(), words.size());
  EXPECT_EQ(records_on_walk(), words.size());

  keyed_open_mode(0);
  file = open_keyed_file(path.c_str(), keydat::size);
  for (int deleted = 0; deleted < 3; ++deleted) {
    ASSERT_TRUE(query_key(nullptr, keydat::key_word, key_query::first));
    delete_record();
  }
  insert_record(make_keydat(11, "new", 1).data());
  EXPECT_EQ(count_records(), words.size() - 2);
  close_keyed_file(file);
  select_keyed_file(reader);
  EXPECT_EQ(count_records(), words.size() - 2);
  EXPECT_EQ(records_on_walk(), words.size() - 2);

  // A transaction of deletes alone, down to an empty file.
  file = open_keyed_file(path.c_str(), keydat::size);
  while (query_key(nullptr, keydat::key_page, key_query::first)) delete_record();
  close_keyed_file(file);
  select_keyed_file(reader);
  EXPECT_EQ(count_records(), 0u);
  file = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_EQ(count_records(), 0u);
  close_keyed_file(reader);
}

TEST_F(KeywordFile, DuplicateKeysTakeMoreRecords) {
  KeyDat again = make_keydat(7, "apple", 1);
  insert_record(again.data());
  std::vector<std::uint8_t> key = word_key("APPLE");
  ASSERT_TRUE(qeqbtv(key.data(), keydat::key_word));
  std::vector<std::string> seen = walk(keydat::key_word);
  ASSERT_EQ(seen.size(), words.size() + 1);
  EXPECT_EQ(seen[2], "7/apple/1");  // after the two older APPLEs
}

TEST(KeyedFiles, PageLocationKeyComparesSegmentBySegment) {
  temp_directory dir;
  keyed_open_mode(0);
  std::string path = dir / "QS_WWWP.DAT";
  create_index_file(path.c_str(), page_file_spec());
  keyed_file* file = open_keyed_file(path.c_str(), pagedat::size);
  struct page_location {
    std::uint32_t page;
    const char* directory;
    const char* name;
  };
  // Compared as one string "C:\WEB\Z.HTM" would sort after "C:\WEB\A\A.HTM".
  const std::vector<page_location> pages = {
      {0, "C:\\WEB", "\\Z.HTM"}, {1, "C:\\WEB\\A", "\\A.HTM"}, {2, "c:\\web", "\\b.htm"}};
  for (const page_location& location : pages) {
    PageDat record{};
    put_u32(record.data(), pagedat::page_number, location.page);
    put_text(record.data(), pagedat::dos_directory, pagedat::text_width, location.directory);
    put_text(record.data(), pagedat::file_name, pagedat::text_width, location.name);
    insert_record(record.data());
  }
  auto walk_pages = [] {
    std::vector<std::uint32_t> seen;
    do {
      PageDat record{};
      read_at_position(record.data(), record_position(), pagedat::key_location);
      seen.push_back(get_u32(record.data(), pagedat::page_number));
    } while (query_step());
    return seen;
  };
  ASSERT_TRUE(query_key(nullptr, pagedat::key_location, key_query::first));
  EXPECT_EQ(walk_pages(), (std::vector<std::uint32_t>{2, 0, 1}));

  std::vector<std::uint8_t> key(2 * pagedat::text_width, 0);
  put_text(key.data(), 0, pagedat::text_width, "c:\\Web");
  put_text(key.data(), pagedat::text_width, pagedat::text_width, "\\z.htm");
  ASSERT_TRUE(qeqbtv(key.data(), pagedat::key_location));
  EXPECT_EQ(walk_pages(), (std::vector<std::uint32_t>{0, 1}));
  ASSERT_TRUE(qgtbtv(key.data(), pagedat::key_location));
  EXPECT_EQ(walk_pages(), (std::vector<std::uint32_t>{1}));
  close_keyed_file(file);
}

TEST(KeyedFiles, SelectsNestAndOpenMakesCurrent) {
  temp_directory dir;
  keyed_file* first = new_keyword_file(dir / "A.DAT");
  keyed_file* second = new_keyword_file(dir / "B.DAT");  // current now
  KeyDat record = make_keydat(1, "one", 1);
  insert_record(record.data());

  select_keyed_file(first);
  insert_record(record.data());
  insert_record(make_keydat(2, "two", 1).data());
  select_keyed_file(second);
  EXPECT_EQ(count_records(), 1u);
  select_keyed_file(first);
  EXPECT_EQ(count_records(), 2u);
  reselect_keyed_file();
  EXPECT_EQ(count_records(), 1u);  // second
  reselect_keyed_file();
  EXPECT_EQ(count_records(), 2u);  // first
  reselect_keyed_file();
  EXPECT_EQ(count_records(), 1u);  // second, current before the first select
  close_keyed_file(first);
  close_keyed_file(second);
}

TEST(KeyedFiles, ReaderSeesEachCommitBetweenItsCalls) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  close_keyed_file(new_keyword_file(path));
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_FALSE(query_key(nullptr, keydat::key_page, key_query::first));

  keyed_open_mode(0);
  keyed_file* writer = open_keyed_file(path.c_str(), keydat::size);
  insert_record(make_keydat(1, "one", 1).data());
  select_keyed_file(reader);
  EXPECT_EQ(count_records(), 0u);  // not committed yet
  ASSERT_FALSE(query_key(nullptr, keydat::key_page, key_query::first));
  reselect_keyed_file();
  close_keyed_file(writer);  // commits

  select_keyed_file(reader);
  EXPECT_EQ(count_records(), 1u);
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::first));
  // A reader between two calls holds no snapshot: a later commit shows in
  // the very next step.
  keyed_open_mode(0);
  writer = open_keyed_file(path.c_str(), keydat::size);
  insert_record(make_keydat(2, "two", 1).data());
  close_keyed_file(writer);
  select_keyed_file(reader);
  ASSERT_TRUE(query_step());
  EXPECT_EQ(describe(current_keydat(keydat::key_page)), "2/two/1");
  reselect_keyed_file();
  reselect_keyed_file();
  close_keyed_file(reader);
}

TEST(KeyedFiles, VariableLengthRecordsKeepTheirLength) {
  temp_directory dir;
  keyed_file* file = new_generic_file(dir / "GENERIC.DAT", 1024);
  std::vector<std::uint8_t> usage = generic_record("Sysop", "QS_WWW", 92, 0x11);
  std::vector<std::uint8_t> other = generic_record("Sysop", "OTHER", 300, 0x22);
  insert_sized_record(usage.data(), 92);
  insert_sized_record(other.data(), 300);

  std::vector<std::uint8_t> buffer(1024, 0xEE);
  ASSERT_TRUE(query_key(usage.data(), 0, key_query::equal));
  ASSERT_TRUE(read_at_position(buffer.data(), record_position(), 0));
  EXPECT_TRUE(std::equal(usage.begin(), usage.end(), buffer.begin()));
  EXPECT_EQ(buffer[92], 0xEE);  // nothing past the stored length

  std::vector<std::uint8_t> longer = generic_record("Sysop", "QS_WWW", 500, 0x33);
  update_sized_record(longer.data(), 500);
  ASSERT_TRUE(query_key(usage.data(), 0, key_query::equal));
  ASSERT_TRUE(read_at_position(buffer.data(), record_position(), 0));
  EXPECT_TRUE(std::equal(longer.begin(), longer.end(), buffer.begin()));
  EXPECT_EQ(count_records(), 2u);
  close_keyed_file(file);
}

// A unique value freed by a delete or by a change of key, in the batch or in
// a committed run, can be taken by a new record; the walk then holds each
// value once, at its newest record.
TEST(KeyedFiles, UniqueValuesFreedByDeleteOrChangeAreFreeAgain) {
  temp_directory dir;
  keyed_file* file = new_generic_file(dir / "GENERIC.DAT", 1024);
  keyed_file* order[] = {file};
  auto insert = [](const std::string& user, std::uint8_t fill) {
    insert_sized_record(generic_record(user, "QS_WWW", 60, fill).data(), 60);
  };
  auto select = [](const std::string& user) {
    return query_key(generic_record(user, "QS_WWW", 55, 0).data(), 0, key_query::equal);
  };
  insert("Anne", 1);
  insert("Bert", 2);
  update_sized_record(generic_record("Carl", "QS_WWW", 60, 3).data(), 60);  // Bert's record is Carl's now
  insert("Bert", 4);
  ASSERT_TRUE(select("Anne"));
  delete_record();
  insert("Anne", 5);
  keyed_commit_point(order);
  ASSERT_TRUE(select("Carl"));
  delete_record();
  insert("Carl", 6);
  ASSERT_TRUE(select("Anne"));
  update_sized_record(generic_record("Dora", "QS_WWW", 60, 7).data(), 60);
  insert("Anne", 8);

  std::vector<std::string> walk;
  std::vector<std::uint8_t> buffer(1024, 0);
  for (bool found = query_key(nullptr, 0, key_query::first); found; found = query_step()) {
    ASSERT_TRUE(read_at_position(buffer.data(), record_position(), 0));
    walk.push_back(std::string(get_text(buffer.data(), 0, 30)) + "/" + std::to_string(buffer[59]));
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"Anne/8", "Bert/4", "Carl/6", "Dora/7"}));
  EXPECT_EQ(count_records(), 4u);
  close_keyed_file(file);
}

}  // namespace
