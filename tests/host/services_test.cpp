// The host services a module starts from: its title, enrolment and slots,
// the generic database, and the per-request routine without sockets.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/generic_database.h"
#include "host/message_file.h"
#include "host/module.h"
#include "host/options.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "tests/host/host_fixture.h"

namespace {

using Services = HostTest;

// The label is matched whatever its case and the spaces around the title are dropped. Without a
// label, or without a file at all, the title is the file's own name with directory and extension
// removed, so SUB\MISSING.MDF gives MISSING.
TEST_F(Services, ModuleTitleComesFromTheDefinitionFileOrItsName) {
  dir.write("QS_WWW.MDF", "; definition\r\nmodule name:   Worldgroup Scoutex Search Engine  \r\nDeveloper: x\r\n");
  dir.write("NOLABEL.MDF", "just text\r\n");
  EXPECT_EQ(module_title("QS_WWW.MDF"), "Worldgroup Scoutex Search Engine");
  EXPECT_EQ(module_title("qs_www.mdf"), "Worldgroup Scoutex Search Engine");
  EXPECT_EQ(module_title("NOLABEL.MDF"), "NOLABEL");
  EXPECT_EQ(module_title("SUB\\MISSING.MDF"), "MISSING");
}

// Slot routines are plain functions without a context argument, so they log to this shared list. A
// test that uses it must clear it first.
std::vector<std::string> calls;
int first_cleanup() {
  calls.push_back("first 7");
  return 0;
}
int first_shutdown() {
  calls.push_back("first 9");
  return 0;
}
int second_shutdown() {
  calls.push_back("second 9");
  return 0;
}

// The second module leaves its daily cleanup slot empty. The expected list has no entry for it, so
// an unset slot must be passed over rather than called.
TEST_F(Services, SlotsAreCalledInEnrolmentOrder) {
  calls.clear();
  // Enrolment takes the address of each record. Static storage keeps both records alive after the
  // test body ends, and starts their slots out zeroed.
  static module_record first, second;
  first.slot(module_slot_daily_cleanup) = first_cleanup;
  first.slot(module_slot_shutdown) = first_shutdown;
  second.slot(module_slot_shutdown) = second_shutdown;
  // The result is the module's place in the enrolment order, counted from 0, so this holds only
  // while no other module is enrolled.
  EXPECT_EQ(enroll_module(&first), 0);
  EXPECT_EQ(enroll_module(&second), 1);
  host_daily_cleanup();
  host_shutdown();
  EXPECT_EQ(calls, (std::vector<std::string>{"first 7", "first 9", "second 9"}));
  host_services_start();  // for TearDown
}

// A module's record: the 55-byte key, then its own fields.
std::vector<std::uint8_t> usage_record(const char* user, const char* module, std::uint32_t count, int length) {
  // Bytes that are not set below stay zero, among them 55 and 56 between the key and the count.
  // The count takes bytes 57 to 60, so length must be at least 61.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(length), 0);
  put_text(record.data(), 0, generic_user_id_size, user);
  put_text(record.data(), generic_user_id_size, generic_module_name_size, module);
  put_u32(record.data(), 57, count);
  return record;
}

// Looks a record up by its key and returns its count, or 0xFFFFFFFF when there is none, which
// keeps a missing record apart from a stored count of 0.
std::uint32_t stored_count(const char* user, const char* module) {
  std::vector<std::uint8_t> record = usage_record(user, module, 0, 92);
  select_keyed_file(generic_database);
  std::uint32_t count = 0xFFFFFFFF;
  // The query only finds the entry; the read then copies the record over the search buffer. That
  // buffer is 92 bytes long, enough for the 64-byte record too.
  if (query_key(record.data(), 0, key_query::equal) && read_at_position(record.data(), record_position(), 0)) {
    count = get_u32(record.data(), 57);
  }
  // Reached whether or not the record was found, so each select has its matching reselect.
  reselect_keyed_file();
  return count;
}

TEST_F(Services, GenericDatabaseKeepsSizedRecordsAcrossRestarts) {
  ASSERT_NE(generic_database, nullptr);
  select_keyed_file(generic_database);
  // Two lengths go into the same file, which shows that a record keeps the size given at
  // insertion.
  insert_sized_record(usage_record("Sysop", "QS_WWW", 5, 92).data(), 92);
  insert_sized_record(usage_record("Sysop", "OTHER", 9, 64).data(), 64);
  reselect_keyed_file();
  EXPECT_EQ(stored_count("Sysop", "QS_WWW"), 5u);
  EXPECT_EQ(stored_count("SYSOP", "qs_www"), 5u);  // the key is case-blind

  // Stopping and starting the services means the counts below have to come from the file and not
  // from memory.
  host_shutdown();
  host_services_start();
  EXPECT_EQ(stored_count("Sysop", "QS_WWW"), 5u);
  EXPECT_EQ(stored_count("Sysop", "OTHER"), 9u);

  std::vector<std::uint8_t> record = usage_record("Sysop", "QS_WWW", 0, 92);
  select_keyed_file(generic_database);
  // The update further down names no record and works on the current one, so the test must stop
  // here if the key is not found.
  ASSERT_TRUE(query_key(record.data(), 0, key_query::equal));
  read_at_position(nullptr, record_position(), 0);
  update_sized_record(usage_record("Sysop", "QS_WWW", 6, 92).data(), 92);
  // Still two records: the update replaced the old one and did not add a third.
  EXPECT_EQ(count_records(), 2u);
  reselect_keyed_file();
  EXPECT_EQ(stored_count("Sysop", "QS_WWW"), 6u);
  EXPECT_EQ(stored_count("Nobody", "QS_WWW"), 0xFFFFFFFFu);
}

// NEW.MSG has no compiled file yet, while OLD.MSG has one that is newer than its source. Compiling
// happens at service start, hence the shutdown first.
TEST_F(Services, MessageFilesAreCompiledWhenNewerThanTheirOptionFiles) {
  host_shutdown();
  dir.write("NEW.MSG", "A {first} T a\r\n");
  dir.write("OLD.MSG", "A {source} T a\r\n");
  compile_message_file("OLD.MSG", "OLD.MCV");
  dir.write("OLD.MSG", "A {changed, but older} T a\r\n");
  // OLD.MSG was just rewritten and would count as newer, so its time is set an hour before that of
  // OLD.MCV. If it were compiled all the same, its text would read "changed, but older".
  std::filesystem::last_write_time(dir / "OLD.MSG",
                                   std::filesystem::last_write_time(dir / "OLD.MCV") - std::chrono::hours(1));
  host_services_start();
  for (const auto& [file, text] : {std::pair{"NEW.MCV", "first"}, std::pair{"OLD.MCV", "source"}}) {
    // option_text takes no file argument and reads from the file opened here, which is closed
    // again before the next one is opened.
    option_file* options = open_option_file(file);
    EXPECT_STREQ(option_text(1), text) << file;
    close_option_file(options);
  }
}

TEST_F(Services, UnhandledRequestsGetTheDocumentDirectoryOr404) {
  dir.write("WWW/Sub/Page.HTM", "<html>page</html>");
  // The file is found although the case differs, and the query after the question mark plays no
  // part in the lookup.
  const host_reply page = host_handle_request("/sub/page.htm?x=1", protocol_http11);
  EXPECT_FALSE(page.handled);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // reply begins.
  EXPECT_EQ(page.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.bytes;
  EXPECT_NE(page.bytes.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(page.bytes.find("Content-Length: 17\r\n"), std::string::npos);
  EXPECT_EQ(reply_body(page.bytes), "<html>page</html>");
  const host_reply missing = host_handle_request("/nothing.htm", protocol_http10);
  EXPECT_EQ(missing.bytes.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << missing.bytes;
}

// Hook for the channel test: remembers what the module saw.
std::uint16_t seen_channel, seen_protocol;
std::array<std::uint8_t, 4> seen_address;
// Copies what it sees into the variables above, since the channel's data belongs to the request in
// progress. Returning 1 reports the request as handled.
int recording_hook(const char*) {
  seen_channel = current_channel;
  seen_protocol = record_word(channel_scratch, scratch_protocol_offset);
  const std::uint8_t* address = tcpip_client_address(current_channel);
  seen_address = {address[0], address[1], address[2], address[3]};
  append_output("ok");
  channel_label("WG Scoutex Result", 'R', 0x1F);
  return 1;
}

TEST_F(Services, ChannelRecordsShowTheRequestAndPlainRepliesGetAHead) {
  // The hook is global. It is put back right after the request, so that the last request of this
  // test and later tests meet the usual routine.
  const web_request_routine saved = web_request_hook;
  web_request_hook = recording_hook;
  const host_reply reply = host_handle_request("/q", protocol_http10, {192, 168, 1, 20}, 3);
  web_request_hook = saved;
  EXPECT_TRUE(reply.handled);
  EXPECT_EQ(seen_channel, 3);
  EXPECT_EQ(seen_protocol, protocol_http10);
  EXPECT_EQ(seen_address, (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
  EXPECT_EQ(reply.bytes.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply.bytes;
  // The hook wrote only "ok", without a head, so the host has to supply the status line and count
  // the 2 bytes itself.
  EXPECT_NE(reply.bytes.find("Content-Length: 2\r\n"), std::string::npos) << reply.bytes;
  EXPECT_EQ(reply_body(reply.bytes), "ok");
  EXPECT_EQ(reply.label, "WG Scoutex Result");
  // A label belongs to one reply: the one set by the hook must not show up on a later request.
  EXPECT_EQ(host_handle_request("/missing", protocol_http11).label, "");
}

}  // namespace
