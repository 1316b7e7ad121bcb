// Every failure other than "not found" ends the program with the record
// manager's text, exit status 90 and a CATASTRO.TXT line.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "index/fulltext.h"
#include "tests/recman/keyed_fixture.h"

namespace {

// The text as a regular expression matching only itself.
std::string literally(const std::string& text) {
  // A backslash goes before each character the pattern language treats as special, so the dot in
  // QS_WWWK.DAT becomes \. and no longer matches just anything. A hyphen needs none: it is special
  // only inside brackets, and those are quoted themselves.
  std::string quoted;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// A death-test pattern: the output starts with the line text. (Built by
// appending: GCC 12 warns falsely about "literal" + std::string.)
std::string starts_with_line(const std::string& text) {
  // EXPECT_EXIT searches for the pattern within the child's stderr, so without the ^ stray output
  // ahead of the message would pass. The closing newline rejects a message that runs on past the
  // expected text.
  std::string pattern = "^";
  pattern += literally(text);
  pattern += '\n';
  return pattern;
}

// An engine whose start-up fails, as when it cannot get its memory.
void break_the_engine() {
  // The functions stand in the struct's order: allocate, free, reallocate, size, round up, start,
  // stop. The start function reports SQLITE_NOMEM, which sqlite3_initialize hands on, so the
  // engine's start-up ends there.
  static sqlite3_mem_methods failing = {
      [](int size) { return std::malloc(static_cast<std::size_t>(size)); },
      [](void* memory) { std::free(memory); },
      [](void* memory, int size) { return std::realloc(memory, static_cast<std::size_t>(size)); },
      [](void*) { return 0; },
      [](int size) { return size; },
      [](void*) { return SQLITE_NOMEM; },
      [](void*) {},
      nullptr};
  // sqlite3_config is refused with SQLITE_MISUSE while the library is initialized, so the shutdown
  // has to come first. Both act on the whole process, which keeps them out of the other cases
  // because this runs in a death test's child.
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_MALLOC, &failing);
}

// Runs SQL on the file behind the record manager's back, as damage or an
// older program would change it.
void run_sql(const std::string& path, const std::string& sql) {
  // sqlite3_open creates a file that does not exist, which the cases that build an older full-text
  // layout from nothing rely on. sqlite3_exec runs all statements in sql, so a case can pass
  // several separated by semicolons.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Opens a keyword file whose one record's block (positions 0 on) holds the
// bytes of blob, an SQL blob literal, instead of what was written: a damaged
// file.
void open_with_stored_block(const std::string& path, const std::string& blob) {
  // Creating, filling and damaging use separate opens, so that the record is in the file before
  // the UPDATE looks for it. The UPDATE has no WHERE, as one record leaves one block to replace.
  close_keyed_file(new_keyword_file(path));
  keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
  insert_record(make_keydat(5, "apple", 1).data());
  close_keyed_file(file);
  run_sql(path, "UPDATE records SET data = " + blob);
  // The file stays open and current, so the caller can go straight to read_at_position, which
  // takes no handle, and meets the bytes just stored.
  open_keyed_file(path.c_str(), keydat::size);
}

// One failure: the calls that lead to it and the text it must leave. The test joins expected and
// names_path into the full message and looks for that both on the child's stderr and in
// CATASTRO.TXT.
struct fatal_case {
  const char* name;
  std::function<void(const std::string& path)> run;  // runs in the dying child
  std::string expected;                              // message, ON FILE part excluded
  // True appends ON FILE and the quoted path to expected. It is false where the text names no
  // file, and where no file is current, since expected then already holds the empty name.
  bool names_path;
  // The start of the engine's line that follows the message in CATASTRO.TXT;
  // nullptr: the failure is the record manager's own and has no such line.
  const char* engine_detail = nullptr;
};

// The line after the last log line that ends with message ("" when none).
std::string line_after(const std::string& log, const std::string& message) {
  // Searching from the end picks the latest entry should the log hold the same message more than
  // once, as several cases expect the same text for the same path.
  std::size_t at = log.rfind(": " + message + "\n");
  if (at == std::string::npos) return "";
  // The 3 stands for the colon, the space and the newline around the message. With message "abc"
  // found at 18, the next line starts at 18 + 3 + 3 = 24. If the entry is the last, start equals
  // the log's size and substr gives "".
  std::size_t start = at + message.size() + 3;
  return log.substr(start, log.find('\n', start) - start);
}

// A file another program holds is waited for only as long as the busy
// timeout says; then the engine's own code and message reach the log.
TEST(KeyedFatal, LockedFileEndsAfterTheBusyTimeoutWithTheEnginesText) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  // Set before EXPECT_EXIT starts the child, which inherits it. With 0 the insert gives up at once
  // and the test does not sit out a real wait.
  setenv("QS_BUSY_TIMEOUT_MS", "0", 1);
  close_keyed_file(new_keyword_file(path));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock right away. A plain BEGIN would take none until its first
  // statement, and the child's insert would go through.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string message = "BTRIEVE INSERT ERROR 85 ON FILE \"" + path + "\"";
  EXPECT_EXIT(
      {
        open_keyed_file(path.c_str(), keydat::size);
        insert_record(make_keydat(1, "one", 1).data());
      },
      testing::ExitedWithCode(90), starts_with_line(message));
  // The child wrote the log and the parent reads it after the child has ended. The whole line is
  // compared here, where the table below checks just its start.
  EXPECT_EQ(line_after(read_whole(dir / "CATASTRO.TXT"), message), "  SQLite 5 SQLITE_BUSY: database is locked");
  sqlite3_close(other);
  unsetenv("QS_BUSY_TIMEOUT_MS");
}

TEST(KeyedFatal, FailuresEndTheProgramWithTheirText) {
  temp_directory dir;
  // The last call of each lambda is the one meant to fail, and the ones before it must succeed:
  // were one of those to stop the program, the operation or number in the text would normally
  // differ from the expected one.
  const std::vector<fatal_case> cases = {
      {"missing file", [](const std::string& path) { open_keyed_file(path.c_str(), keydat::size); },
       "BTRIEVE OPEN ERROR 12", true, "  SQLite 14 SQLITE_CANTOPEN: unable to open database file"},
      {"not a keyed file",
       [&dir](const std::string& path) {
         dir.write("QS_WWWK.DAT", std::string(4096, 'x'));
         open_keyed_file(path.c_str(), keydat::size);
       },
       "BTRIEVE STAT ERROR 31", true},
      {"file of an earlier format",
       [](const std::string& path) {
         close_keyed_file(new_keyword_file(path));
         // The previous layout: no stored record count.
         run_sql(path, "ALTER TABLE keyed_file DROP COLUMN record_count; PRAGMA user_version=2");
         open_keyed_file(path.c_str(), keydat::size);
       },
       "BTRIEVE OPEN ERROR 32", true},
      {"file of this format without one of its tables",
       [](const std::string& path) {
         close_keyed_file(new_keyword_file(path));
         // The version number stays as it was, so the open gets past the format and fails in the
         // engine. That is why this case expects an engine line and the one before it does not.
         run_sql(path, "DROP TABLE blocks");
         open_keyed_file(path.c_str(), keydat::size);
       },
       "BTRIEVE OPEN ERROR 2", true, "  SQLite 1 SQLITE_ERROR: no such table: blocks"},
      {"duplicate on the unique key",
       [](const std::string& path) {
         new_keyword_file(path);
         insert_record(make_keydat(5, "apple", 1).data());
         // Same number and same word but for letter case, with another last argument: still a
         // duplicate. Both records belong to one uncommitted run here; the next case commits the
         // first one before the clash.
         insert_record(make_keydat(5, "APPLE", 2).data());
       },
       "BTRIEVE INSERT ERROR 5", true},
      {"duplicate of a committed record on the unique key",
       [](const std::string& path) {
         keyed_file* file = new_keyword_file(path);
         insert_record(make_keydat(5, "apple", 1).data());
         insert_record(make_keydat(6, "apple", 1).data());
         keyed_file* order[] = {file};
         // After the commit point the first record is no longer pending, so the clash has to be
         // found against what the file holds.
         keyed_commit_point(order);
         insert_record(make_keydat(5, "Apple", 2).data());
       },
       "BTRIEVE INSERT ERROR 5", true},
      {"update onto another record's unique key value",
       [](const std::string& path) {
         std::vector<std::uint8_t> spec = generic_spec();
         create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
         keyed_file* file = open_keyed_file(path.c_str(), 4096);
         insert_sized_record(generic_record("Sysop", "QS_WWW", 55, 0).data(), 55);
         keyed_file* order[] = {file};
         keyed_commit_point(order);
         // The insert makes Guest the current record, and update_sized_record changes the current
         // one. Giving it Sysop's key value collides with the record committed above.
         insert_sized_record(generic_record("Guest", "QS_WWW", 55, 0).data(), 55);
         update_sized_record(generic_record("Sysop", "QS_WWW", 60, 0).data(), 60);
       },
       "BTRIEVE UPDATE ERROR 5", true},
      {"record of a damaged file shorter than its keys",
       [](const std::string& path) {
         // At position 1 a record of two bytes.
         open_with_stored_block(path, "x'030200040500'");
         KeyDat record{};
         read_at_position(record.data(), 1, keydat::key_page);
       },
       "BTRIEVE GET-ABSOLUTE ERROR 22", true},
      {"block of records that cannot be decoded",
       [](const std::string& path) {
         // A literal run longer than the bytes left.
         open_with_stored_block(path, "x'01130009'");
         read_at_position(nullptr, 1, keydat::key_page);
       },
       "BTRIEVE GET-ABSOLUTE ERROR 2", true},
      {"record longer than the caller's buffers",
       [](const std::string& path) {
         std::vector<std::uint8_t> spec = generic_spec();
         create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
         open_keyed_file(path.c_str(), 4096);
         // One byte more than the 4096 the file was opened with. A record of exactly 4096 fits, as
         // the first insert of the next case shows.
         insert_sized_record(generic_record("Sysop", "QS_WWW", 4097, 0x11).data(), 4097);
       },
       "BTRIEVE INSERT ERROR 22", true},
      {"update longer than the caller's buffers",
       [](const std::string& path) {
         std::vector<std::uint8_t> spec = generic_spec();
         create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
         open_keyed_file(path.c_str(), 4096);
         insert_sized_record(generic_record("Sysop", "QS_WWW", 4096, 0x11).data(), 4096);
         update_sized_record(generic_record("Sysop", "QS_WWW", 4097, 0x22).data(), 4097);
       },
       "BTRIEVE UPDATE ERROR 22", true},
      {"segment outside the record",
       [](const std::string& path) {
         std::vector<std::uint8_t> spec = search_state_file_spec();
         // The segment starts inside the record and just its end falls outside, so a check of the
         // start alone would let it through.
         put_u16(spec.data(), 16, 147);  // bytes 147..150 of a 149-byte record
         create_keyed_file(path.c_str(), spec.data(), static_cast<int>(spec.size()), 1);
       },
       "BTRIEVE CREATE ERROR 27", true},
      {"block shorter than its keys",
       [](const std::string& path) {
         std::vector<std::uint8_t> spec = keyword_file_spec();
         // The spec is complete, but a length of 100 is passed instead of spec.size(), too short
         // for the keys it describes.
         create_keyed_file(path.c_str(), spec.data(), 100, 1);
       },
       "BTRIEVE CREATE ERROR 26", true},
      {"position with no current record",
       [](const std::string& path) {
         new_keyword_file(path);
         std::vector<std::uint8_t> key = number_key(1);
         // The file is empty, so the query finds nothing. Not found is no fatal stop; the program
         // goes on without a current record, and record_position is the call that dies.
         qeqbtv(key.data(), keydat::key_page);
         record_position();
       },
       "BTRIEVE ABSOLUTE ERROR 8", true},
      {"write through a read-only handle",
       [](const std::string& path) {
         close_keyed_file(new_keyword_file(path));
         // The mode governs the opens that follow, so the file is created and closed first under
         // the mode in force before.
         keyed_open_mode(-2);
         open_keyed_file(path.c_str(), keydat::size);
         insert_record(make_keydat(1, "one", 1).data());
       },
       "BTRIEVE INSERT ERROR 46", true},
      {"key number the file lacks",
       [](const std::string& path) {
         new_keyword_file(path);
         query_key(nullptr, 4, key_query::first);
       },
       "BTRIEVE QUERY ERROR 6", true},
      {"changed key that may not change",
       [](const std::string& path) {
         new_keyword_file(path);
         insert_record(make_keydat(1, "one", 1).data());
         KeyDat other = make_keydat(2, "one", 1);
         update_sized_record(other.data(), keydat::size);
       },
       "BTRIEVE UPDATE ERROR 10", true},
      {"engine not available",
       [](const std::string& path) {
         // This must come before the open, which is the first use of the engine in the child. The
         // text is the record manager's own, so no engine line may follow it in the log.
         break_the_engine();
         open_keyed_file(path.c_str(), keydat::size);
       },
       "Run BTRIEVE /P:2048 first, before running this program!", false},
      {"keyed file opened as a full-text file",
       [](const std::string& path) {
         close_keyed_file(new_keyword_file(path));
         open_fulltext_file(path.c_str());
       },
       "BTRIEVE OPEN ERROR 32", true},
      {"full-text file opened as a keyed file",
       [](const std::string& path) {
         close_keyed_file(open_fulltext_file(path.c_str()));
         open_keyed_file(path.c_str(), keydat::size);
       },
       "BTRIEVE STAT ERROR 31", true},
      {"record operation on a full-text file",
       [](const std::string& path) {
         select_keyed_file(open_fulltext_file(path.c_str()));
         query_key(nullptr, 0, key_query::first);
       },
       "BTRIEVE QUERY ERROR 3", true},
      {"full-text file of the layout before",
       [](const std::string& path) {
         run_sql(path,
                 "PRAGMA application_id=1364416326; PRAGMA user_version=2; CREATE VIRTUAL TABLE pages USING "
                 "fts5(title, url, body, site UNINDEXED)");
         open_fulltext_file(path.c_str());
       },
       "BTRIEVE OPEN ERROR 32", true},
      {"full-text file of the layout with the lead stored as it is",
       [](const std::string& path) {
         run_sql(path,
                 "PRAGMA application_id=1364416326; PRAGMA user_version=3; CREATE TABLE texts(page INTEGER "
                 "PRIMARY KEY, site, title, url, lead, rest_bytes, rest)");
         open_fulltext_file(path.c_str());
       },
       "BTRIEVE OPEN ERROR 32", true},
      {"search of a full-text file whose stored lead is damaged",
       [](const std::string& path) {
         keyed_file* file = open_fulltext_file(path.c_str());
         fulltext_add_page(file, {1, 1, "Title", "url", "", "damaged lead"});
         close_keyed_file(file);
         // The damage touches the stored text and leaves the index alone. The search still finds
         // the page by its word "lead" and fails when it reads the lead back.
         run_sql(path, "UPDATE texts SET lead = x'00'");
         file = open_fulltext_file(path.c_str());
         fulltext_search(file, {{{{"lead"}, false, false}}, {}}, 0, 10);
       },
       "BTRIEVE QUERY ERROR 2", true, "  SQLite 11 SQLITE_CORRUPT"},
      {"foreign bytes opened as a full-text file",
       [&dir](const std::string& path) {
         dir.write("QS_WWWK.DAT", std::string(4096, 'x'));
         open_fulltext_file(path.c_str());
       },
       "BTRIEVE OPEN ERROR 32", true},
      {"no current file",
       [](const std::string& path) {
         close_keyed_file(new_keyword_file(path));
         query_step();
       },
       "BTRIEVE QUERY-NP ERROR 3 ON FILE \"\"", false},
  };
  // Each case runs in its own forked child, so the current file, the open mode and a broken engine
  // do not carry over to the next one.
  for (const fatal_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "QS_WWWK.DAT";
    std::string message = c.expected + (c.names_path ? " ON FILE \"" + path + "\"" : "");
    EXPECT_EXIT(c.run(path), testing::ExitedWithCode(90), starts_with_line(message));
    std::string log = read_whole(dir / "CATASTRO.TXT");
    EXPECT_NE(log.find(": " + message + "\n"), std::string::npos) << log;
    std::string next = line_after(log, message);
    // rfind with position 0 asks whether the line starts with the text. Engine lines begin with
    // two spaces, so the other branch demands that no such line follows; an empty line passes it.
    if (c.engine_detail != nullptr)
      EXPECT_EQ(next.rfind(c.engine_detail, 0), 0u) << log;
    else
      EXPECT_NE(next.rfind("  ", 0), 0u) << log;
    // The path is the same for all cases, and those that create their file or expect none need it
    // gone.
    std::filesystem::remove(path);
  }
}

}  // namespace
