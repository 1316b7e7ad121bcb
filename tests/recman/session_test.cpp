// Snapshots: a read-only handle sees one snapshot for a whole read session
// and the writer's later commits from the next session on; a writer reads in
// a snapshot between its commit points and still writes after another
// program's commit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/recman/read_session.h"
#include "tests/recman/keyed_fixture.h"

namespace {

// Another process adds one record for word and commits it (at close).
void commit_in_other_process(const std::string& path, const std::string& word) {
  run_in_other_process([&] {
    keyed_open_mode(-1);
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    insert_record(make_keydat(1, word, 0).data());
    close_keyed_file(file);
  });
}

bool has_word(const std::string& word) {
  std::vector<std::uint8_t> key = word_key(word);
  return qeqbtv(key.data(), keydat::key_word);
}

// A keyword file at path holding the one word "first", opened read-only.
keyed_file* reader_of_new_file(const std::string& path) {
  keyed_file* file = new_keyword_file(path);
  insert_record(make_keydat(0, "first", 0).data());
  close_keyed_file(file);
  keyed_open_mode(-2);
  return open_keyed_file(path.c_str(), keydat::size);
}

TEST(KeyedReadSession, SessionSeesOneSnapshotUntilItEnds) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  keyed_file* reader = reader_of_new_file(path);
  keyed_read_session_begin();
  ASSERT_TRUE(has_word("first"));
  commit_in_other_process(path, "second");
  // Nested sessions end with the outermost end only.
  keyed_read_session_begin();
  keyed_read_session_end();
  EXPECT_FALSE(has_word("second")) << "the session saw a commit made after its start";
  EXPECT_EQ(count_records(), 1u);
  ASSERT_TRUE(query_key(nullptr, keydat::key_page, key_query::first));
  EXPECT_FALSE(query_step());
  keyed_read_session_end();

  keyed_read_session_begin();
  EXPECT_TRUE(has_word("second"));
  EXPECT_EQ(count_records(), 2u);
  keyed_read_session_end();

  // Outside a session every operation sees the latest commit.
  commit_in_other_process(path, "third");
  EXPECT_TRUE(has_word("third"));
  commit_in_other_process(path, "fourth");
  EXPECT_EQ(count_records(), 4u);

  // A file closed inside a session leaves it; the end goes on without it.
  keyed_read_session_begin();
  EXPECT_TRUE(has_word("fourth"));
  close_keyed_file(reader);
  keyed_read_session_end();
}

// Files opened for writing never join a session: their own writes and
// commits go on as outside one.
TEST(KeyedReadSession, WritersIgnoreSessions) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  keyed_file* file = new_keyword_file(path);
  keyed_read_session_begin();
  insert_record(make_keydat(0, "inside", 0).data());
  EXPECT_TRUE(has_word("inside"));
  keyed_read_session_end();
  close_keyed_file(file);
  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
  EXPECT_TRUE(has_word("inside"));
  close_keyed_file(reader);
}

// The writer's snapshot is older than the other program's commit: its first
// write must still succeed, see that commit, and take fresh positions.
TEST(KeyedReadSession, WriterWritesAfterAnotherProgramCommitted) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  keyed_file* file = new_keyword_file(path);
  insert_record(make_keydat(0, "first", 0).data());
  keyed_file* files[] = {file};
  keyed_commit_point(files);
  ASSERT_TRUE(has_word("first"));
  commit_in_other_process(path, "second");
  insert_record(make_keydat(2, "third", 0).data());
  std::uint32_t third = record_position();
  EXPECT_TRUE(has_word("second"));
  std::uint32_t second = record_position();
  EXPECT_NE(third, second);
  EXPECT_EQ(count_records(), 3u);
  close_keyed_file(file);
}

// What another process does to the record at a position before it commits
// (at close).
enum class record_change { update, remove };

constexpr std::size_t record_length = 80;

void change_in_other_process(const std::string& path, std::uint32_t position, record_change change) {
  run_in_other_process([&] {
    keyed_open_mode(-1);
    keyed_file* file = open_keyed_file(path.c_str(), record_length);
    std::vector<std::uint8_t> record(record_length);
    if (!read_at_position(record.data(), position, 0)) _exit(1);
    if (change == record_change::update) {
      update_sized_record(generic_record("kept", "QS_WWW", record_length, 'b').data(), record_length);
    } else {
      delete_record();
    }
    close_keyed_file(file);
  });
}

// A reader keeps the records it read from one session to the next while the
// file is unchanged; a record another process changed or removed since is
// read afresh, and a session still sees its own snapshot's record. Each
// session begins with a query, as a search does.
TEST(KeyedReadSession, ARecordChangedByACommitIsReadAfreshInTheNextSession) {
  const std::vector<std::uint8_t> before = generic_record("kept", "QS_WWW", record_length, 'a');
  for (record_change change : {record_change::update, record_change::remove}) {
    SCOPED_TRACE(change == record_change::update ? "update" : "remove");
    temp_directory dir;
    std::string path = dir / "GENERIC.DAT";
    keyed_file* file = new_generic_file(path, record_length);
    insert_sized_record(generic_record("first", "QS_WWW", record_length, 'x').data(), record_length);
    insert_sized_record(before.data(), record_length);
    const std::uint32_t position = record_position();
    close_keyed_file(file);

    keyed_open_mode(-2);
    keyed_file* reader = open_keyed_file(path.c_str(), record_length);
    std::vector<std::uint8_t> record(record_length);
    auto read_in_new_session = [&] {
      keyed_read_session_begin();
      EXPECT_TRUE(query_key(nullptr, 0, key_query::first));
      return read_at_position(record.data(), position, 0);
    };
    for (int session = 0; session < 2; ++session) {
      ASSERT_TRUE(read_in_new_session());
      EXPECT_EQ(record, before);
      if (session == 1) {
        change_in_other_process(path, position, change);
        ASSERT_TRUE(read_at_position(record.data(), position, 0));
        EXPECT_EQ(record, before) << "the session saw a commit made after its start";
      }
      keyed_read_session_end();
    }
    const bool found = read_in_new_session();
    if (change == record_change::update) {
      ASSERT_TRUE(found);
      EXPECT_EQ(record, generic_record("kept", "QS_WWW", record_length, 'b'));
    } else {
      EXPECT_FALSE(found);
    }
    keyed_read_session_end();
    close_keyed_file(reader);
  }
}

// A server keeps its sessions' snapshots from call to call until it lets
// them go: until then the calls read one commit, and ending the keeping lets
// go too, so that reads outside a session see the latest commit again.
TEST(KeyedReadSession, KeptSnapshotsLastUntilReleased) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  keyed_file* reader = reader_of_new_file(path);
  keyed_read_sessions_keep(true);
  auto in_session = [](const std::string& word) {
    keyed_read_session_begin();
    const bool found = has_word(word);
    keyed_read_session_end();
    return found;
  };
  ASSERT_TRUE(in_session("first"));
  commit_in_other_process(path, "second");
  EXPECT_FALSE(in_session("second")) << "a later call did not read in the kept snapshot";
  // A release inside a call leaves that call's snapshot alone.
  keyed_read_session_begin();
  keyed_read_session_release();
  EXPECT_FALSE(has_word("second"));
  keyed_read_session_end();

  keyed_read_session_release();
  EXPECT_TRUE(in_session("second"));
  commit_in_other_process(path, "third");
  EXPECT_FALSE(in_session("third"));
  keyed_read_sessions_keep(false);
  EXPECT_TRUE(has_word("third"));
  commit_in_other_process(path, "fourth");
  EXPECT_TRUE(in_session("fourth"));
  EXPECT_TRUE(has_word("fourth"));
  close_keyed_file(reader);
}

}  // namespace
