// Snapshots: a read-only handle sees one snapshot for a whole read session
// and the writer's later commits from the next session on; a writer reads in
// a snapshot between its commit points and still writes after another
// program's commit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/recman/read_session.h"
#include "tests/recman/keyed_fixture.h"

namespace {

// Another process adds one record for word and commits it (at close).
void commit_in_other_process(const std::string& path, const std::string& word) {
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    keyed_open_mode(-1);
    keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
    insert_record(make_keydat(1, word, 0).data());
    close_keyed_file(file);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

bool has_word(const std::string& word) {
  std::vector<std::uint8_t> key = word_key(word);
  return qeqbtv(key.data(), keydat::key_word);
}

TEST(KeyedReadSession, SessionSeesOneSnapshotUntilItEnds) {
  temp_directory dir;
  std::string path = dir / "QS_WWWK.DAT";
  keyed_file* file = new_keyword_file(path);
  insert_record(make_keydat(0, "first", 0).data());
  close_keyed_file(file);

  keyed_open_mode(-2);
  keyed_file* reader = open_keyed_file(path.c_str(), keydat::size);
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

}  // namespace
