// A fatal stop that returns to its caller, as a fuzz target turns it into a
// throw, unwinds through the record manager: what a failed call had opened
// is closed and freed on the way, and a handle that was already open stays
// usable and closes once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "host/fatal.h"
#include "index/fulltext.h"
#include "tests/recman/keyed_fixture.h"

namespace {

struct returned_stop {};

// Runs step with a fatal stop turned into a return; true when it stopped.
bool stops(const std::function<void()>& step) {
  set_fatal_cleanup([] { throw returned_stop{}; });
  bool stopped = false;
  try {
    step();
  } catch (const returned_stop&) {
    stopped = true;
  }
  set_fatal_cleanup(nullptr);
  return stopped;
}

// A connection left open keeps its file, log and shared-memory descriptors.
std::ptrdiff_t open_descriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

void make_old_format(const std::string& path) {
  close_keyed_file(new_keyword_file(path));
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct stop_case {
  const char* name;
  std::function<void(const std::string& path)> prepare;  // before the count
  std::function<void(const std::string& path)> fail;     // stops
};

TEST(KeyedStop, FailedOpensAndCreatesLeaveNothingOpen) {
  temp_directory dir;
  const std::vector<stop_case> cases = {
      {"missing file", [](const std::string&) {},
       [](const std::string& path) { open_keyed_file(path.c_str(), keydat::size); }},
      {"not a keyed file", [&dir](const std::string&) { dir.write("QS_WWWK.DAT", std::string(4096, 'x')); },
       [](const std::string& path) { open_keyed_file(path.c_str(), keydat::size); }},
      {"file of an earlier format", make_old_format,
       [](const std::string& path) { open_keyed_file(path.c_str(), keydat::size); }},
      {"buffers shorter than the records", [](const std::string& path) { close_keyed_file(new_keyword_file(path)); },
       [](const std::string& path) { open_keyed_file(path.c_str(), keydat::size - 1); }},
      {"keyed file opened as a full-text file",
       [](const std::string& path) { close_keyed_file(new_keyword_file(path)); },
       [](const std::string& path) { open_fulltext_file(path.c_str()); }},
      {"full-text file opened as a keyed file",
       [](const std::string& path) { close_keyed_file(open_fulltext_file(path.c_str())); },
       [](const std::string& path) { open_keyed_file(path.c_str(), keydat::size); }},
      {"malformed specification block", [](const std::string&) {},
       [](const std::string& path) {
         std::vector<std::uint8_t> spec = keyword_file_spec();
         create_keyed_file(path.c_str(), spec.data(), 100, 1);
       }},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "QS_WWWK.DAT";
    c.prepare(path);
    std::ptrdiff_t before = open_descriptors();
    EXPECT_TRUE(stops([&] { c.fail(path); }));
    EXPECT_EQ(open_descriptors(), before);
    std::filesystem::remove(path);
  }
}

// The handle of a call that stopped is still the caller's: it goes on
// working, and its close releases it once.
TEST(KeyedStop, HandleOfAStoppedCallStaysUsableAndClosesOnce) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  std::ptrdiff_t before = open_descriptors();
  keyed_file* file = new_keyword_file(path);
  insert_record(make_keydat(5, "apple", 1).data());
  EXPECT_TRUE(stops([] { insert_record(make_keydat(5, "APPLE", 2).data()); }));
  EXPECT_TRUE(stops([] { query_key(nullptr, 4, key_query::first); }));
  EXPECT_EQ(records_on_walk(), 1u);
  close_keyed_file(file);
  EXPECT_EQ(open_descriptors(), before);

  keyed_file* fulltext = open_fulltext_file((dir / "QS_WWWF.DAT").c_str());
  EXPECT_TRUE(stops([] { query_step(); }));  // no current file
  fulltext_add_page(fulltext, {.page_number = 1,
                               .site_number = 1,
                               .title = "Title",
                               .url_words = "url words",
                               .headings = "",
                               .body = "body text"});
  EXPECT_TRUE(fulltext_has_page(fulltext, 1));
  close_keyed_file(fulltext);
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
