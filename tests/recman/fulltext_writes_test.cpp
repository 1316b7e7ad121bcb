// A full-text writer's adds and removals run on a thread of the handle's
// own: a failure there ends the program from the writer's thread with the
// text it always had and commits nothing more; a commit holds every page
// handed over before it, also when the writer is killed right after.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "index/fulltext.h"
#include "tests/recman/fulltext_fixture.h"
#include "tests/recman/keyed_fixture.h"

namespace {

void commit_now(keyed_file* file) {
  keyed_file* files[] = {file};
  keyed_commit_point(files);
}

std::string long_text(const std::string& word) {
  std::string text = word;
  while (text.size() < 3 * lead_bytes) text += " filler " + word;
  return text;
}

// A full-text file whose page 1 has a stored body that no longer reads back:
// taking the page's words out of the indexes fails in the engine.
void make_damaged_file(const std::string& path) {
  keyed_open_mode(0);
  keyed_file* file = open_fulltext_file(path.c_str());
  fulltext_add_page(file, page(1, 1, "Damaged", long_text("old")));
  close_keyed_file(file);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE texts SET rest = x'00' WHERE page = 1", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

struct failing_write {
  const char* operation;
  std::function<void(keyed_file*)> write;
};

struct next_call {
  const char* name;
  std::function<void(keyed_file*)> call;
};

TEST(FulltextWrites, AFailureOnTheWritesThreadEndsTheRunAtTheNextCall) {
  const std::vector<failing_write> writes = {
      {"INSERT", [](keyed_file* file) { fulltext_add_page(file, page(1, 1, "New", "new text")); }},
      {"DELETE", [](keyed_file* file) { fulltext_remove_page(file, 1); }},
  };
  const std::vector<next_call> calls = {
      {"commit point", commit_now},
      {"close", close_keyed_file},
      {"more pages, then a commit point",
       [](keyed_file* file) {
         for (std::uint32_t number = 3; number < 40; ++number) fulltext_add_page(file, page(number, 1, "More", "more"));
         commit_now(file);
       }},
      {"lookup", [](keyed_file* file) { fulltext_has_page(file, 2); }},
      {"search",
       [](keyed_file* file) {
         fulltext_search(file, {{word("old")}, {}}, 0, 10);
       }},
      {"removal of orphans", [](keyed_file* file) { fulltext_remove_pages_above(file, 0u); }},
  };
  for (const failing_write& failing : writes) {
    for (const next_call& next : calls) {
      SCOPED_TRACE(std::string(failing.operation) + ", then " + next.name);
      temp_directory dir;
      const std::string path = dir / "QS_WWWF.DAT";
      make_damaged_file(path);
      if (HasFatalFailure()) return;
      const std::string start = "BTRIEVE " + std::string(failing.operation) + " ERROR 2 ON FILE \"";
      const std::string message = start + path + "\"";
      EXPECT_EXIT(
          {
            keyed_file* file = open_fulltext_file(path.c_str());
            fulltext_add_page(file, page(2, 1, "Before", "before the failure"));
            failing.write(file);
            next.call(file);
            std::exit(0);
          },
          testing::ExitedWithCode(90), "^" + start);
      // The whole text, with the engine's own line after it.
      const std::string log = read_whole(dir / "CATASTRO.TXT");
      EXPECT_NE(log.find(": " + message + "\n  SQLite 11 SQLITE_CORRUPT"), std::string::npos) << log;
      // Nothing of the failed run was committed.
      keyed_open_mode(-2);
      keyed_file* reader = open_fulltext_file(path.c_str());
      EXPECT_TRUE(fulltext_has_page(reader, 1));
      for (std::uint32_t number : {2u, 3u}) EXPECT_FALSE(fulltext_has_page(reader, number)) << number;
      close_keyed_file(reader);
    }
  }
}

// The full-text file commits on its own thread, yet before the files after
// it in a commit point's order (the page file's place; a keyword file here):
// a reader that finds a page's record always finds the page's text.
TEST(FulltextWrites, ARecordAfterTheTextIsNeverCommittedBeforeIt) {
  temp_directory dir;
  const std::string fulltext_path = dir / "QS_WWWF.DAT", keyword_path = dir / "QS_WWWK.DAT";
  close_keyed_file(new_keyword_file(keyword_path));
  close_keyed_file(open_fulltext_file(fulltext_path.c_str()));
  constexpr std::uint32_t pages = 100;

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    keyed_open_mode(0);
    keyed_file* text = open_fulltext_file(fulltext_path.c_str());
    keyed_file* records = open_keyed_file(keyword_path.c_str(), keydat::size);
    for (std::uint32_t number = 0; number < pages; ++number) {
      // Long enough that the text's commit takes longer than the record's.
      fulltext_add_page(text, page(number, 1, "Page", long_text("page" + std::to_string(number))));
      insert_record(make_keydat(number, "word", 1).data());
      keyed_file* const in_order[] = {text, records};
      keyed_commit_point(in_order);
    }
    close_keyed_file(text);
    close_keyed_file(records);
    _exit(0);
  }

  keyed_open_mode(-2);
  keyed_file* text = open_fulltext_file(fulltext_path.c_str());
  keyed_file* records = open_keyed_file(keyword_path.c_str(), keydat::size);
  int status = 0;
  int records_seen = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    if (!query_key(nullptr, keydat::key_page, key_query::last)) continue;
    ++records_seen;
    const std::uint32_t number = get_u32(current_keydat(keydat::key_page).data(), keydat::page_number);
    ASSERT_TRUE(fulltext_has_page(text, number)) << "page " << number << " before its text";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(records_seen, 0);
  EXPECT_EQ(count_records(), pages);
  close_keyed_file(text);
  close_keyed_file(records);
}

constexpr std::uint32_t committed_pages = 40;
constexpr std::uint32_t pages_after = 200;

TEST(FulltextWrites, KilledWriterKeepsEveryPageHandedOverBeforeItsCommit) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWF.DAT";
  kill_writer_after([&] {
    keyed_open_mode(0);
    keyed_file* file = open_fulltext_file(path.c_str());
    // Handed over faster than the engine stores them, so pages can still
    // wait on the handle's thread when the commit point comes and when the
    // writer is killed.
    for (std::uint32_t number = 0; number < committed_pages; ++number)
      fulltext_add_page(file, page(number, 1, "Kept", long_text("kept")));
    fulltext_remove_page(file, 0);
    commit_now(file);
    for (std::uint32_t number = committed_pages; number < committed_pages + pages_after; ++number)
      fulltext_add_page(file, page(number, 1, "Lost", long_text("lost")));
    fulltext_remove_page(file, 1);
  });
  if (HasFatalFailure()) return;

  keyed_open_mode(-2);
  keyed_file* reader = open_fulltext_file(path.c_str());
  EXPECT_FALSE(fulltext_has_page(reader, 0));
  for (std::uint32_t number = 1; number < committed_pages; ++number)
    EXPECT_TRUE(fulltext_has_page(reader, number)) << number;
  EXPECT_EQ(fulltext_search(reader, {{word("kept")}, {}}, 0, 10).total, committed_pages - 1);
  EXPECT_EQ(fulltext_search(reader, {{word("lost")}, {}}, 0, 10).total, 0u);
  close_keyed_file(reader);
  expect_indexes_match_texts(path);

  // The file takes writes again.
  keyed_open_mode(0);
  keyed_file* file = open_fulltext_file(path.c_str());
  fulltext_add_page(file, page(committed_pages, 1, "Again", "kept again"));
  close_keyed_file(file);
  keyed_open_mode(-2);
  reader = open_fulltext_file(path.c_str());
  EXPECT_EQ(fulltext_search(reader, {{word("kept")}, {}}, 0, 10).total, committed_pages);
  close_keyed_file(reader);
  expect_indexes_match_texts(path);
}

// The engine's merges write more to the file's log than its texts hold; the
// commit points keep folding it (on the handle's thread) while another
// program keeps the file open, as the host does.
TEST(FulltextWrites, CommitPointsKeepTheLogBoundedBesideAReader) {
  constexpr std::uintmax_t log_limit = 8u << 20;
  // The limit and what one commit's pages and the merges it sets off add
  // past it; never folded, the log would hold every page.
  constexpr std::uintmax_t largest_bounded_log = 2 * log_limit;
  constexpr std::uint32_t pages = 3000;
  temp_directory dir;
  const std::string path = dir / "QS_WWWF.DAT";
  keyed_open_mode(0);
  keyed_file* file = open_fulltext_file(path.c_str());
  keyed_open_mode(-2);
  keyed_file* reader = open_fulltext_file(path.c_str());
  EXPECT_EQ(fulltext_search(reader, {{word("w0")}, {}}, 0, 10).total, 0u);
  std::uintmax_t largest = 0;
  for (std::uint32_t number = 0; number < pages; ++number) {
    // Words of the page's own, so that the indexes grow with the pages.
    std::string body;
    for (int i = 0; i < 300; ++i) body += "w" + std::to_string(number) + "x" + std::to_string(i) + " ";
    fulltext_add_page(file, page(number, 1, "Page", body));
    if (number % 100 != 99) continue;
    commit_now(file);
    std::error_code missing;
    const std::uintmax_t log = std::filesystem::file_size(path + "-wal", missing);
    largest = std::max(largest, missing ? 0 : log);
  }
  close_keyed_file(file);
  EXPECT_LE(largest, largest_bounded_log);
  EXPECT_EQ(fulltext_search(reader, {{word("w2999x299")}, {}}, 0, 10).total, 1u);
  close_keyed_file(reader);
}

}  // namespace
