// Opening a file prepares nothing that its tables are known to allow later:
// each statement waits for its first use. A file whose tables differ in any
// way from those this build creates has every statement prepared at open,
// so that what it lacks is refused there (fatal_test.cpp).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "platform/recman/keyed_file_handle.h"
#include "tests/recman/keyed_fixture.h"

namespace {

int prepared_statements(keyed_file* file) {
  int count = 0;
  for (sqlite3_stmt* statement = sqlite3_next_stmt(file->db.get(), nullptr); statement != nullptr;
       statement = sqlite3_next_stmt(file->db.get(), statement))
    ++count;
  return count;
}

void change_tables(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(KeyedOpen, StatementsWaitForTheirFirstUseOnlyOnTablesOfThisBuild) {
  struct open_case {
    const char* name;
    const char* change;  // SQL run on the new file before it is opened; nullptr: none
    bool waits;
  };
  const open_case cases[] = {
      {"file as created", nullptr, true},
      {"an index of another program's", "CREATE INDEX extra ON records(data)", false},
      {"a table of another program's", "CREATE TABLE extra(x)", false},
      {"a table made again with another text",
       "DROP TABLE records; CREATE TABLE records(block INTEGER PRIMARY KEY, data)", false},
  };
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_directory dir;
    std::string path = dir / "QS_WWWK.DAT";
    close_keyed_file(new_keyword_file(path));
    if (c.change != nullptr) change_tables(path, c.change);

    for (int mode : {0, -2}) {
      keyed_open_mode(mode);
      keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
      int at_open = prepared_statements(file);
      if (c.waits) {
        EXPECT_EQ(at_open, 0) << "mode " << mode;
      } else {
        EXPECT_GT(at_open, 0) << "mode " << mode;
      }
      // Either way the file works: what a statement is prepared for at its
      // first use is the same.
      if (mode == 0) {
        for (std::uint32_t page = 1; page <= 3; ++page) insert_record(make_keydat(page, "word", 1).data());
        keyed_file* order[] = {file};
        keyed_commit_point(order);
      }
      EXPECT_EQ(count_records(), 3u);
      EXPECT_EQ(records_on_walk(), 3u);
      std::vector<std::uint8_t> key = word_key("WORD", 1);
      EXPECT_TRUE(query_key(key.data(), keydat::key_word_site, key_query::equal));
      if (c.waits) {
        EXPECT_GT(prepared_statements(file), 0);
      }
      close_keyed_file(file);
    }
  }
}

}  // namespace
