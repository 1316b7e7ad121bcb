// wghost over real HTTP on 127.0.0.1, with the test module loaded: static
// files and their confinement, hook replies, keep-alive, bad clients, and
// the lifecycle calls a module relies on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/generic_database.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "tests/support/http_client.h"
#include "tests/support/running_host.h"
#include "tests/support/temp_dir.h"

namespace {

// Guards against a hang, never a measure of speed.
constexpr int patience_ms = http_patience_ms;

// GALWEBD.MSG from dist/ with the numbers of some options changed, e.g.
// {{"WEBCONNS", "2"}}.
void write_settings(const temp_directory& dir, const std::vector<std::pair<std::string, std::string>>& numbers) {
  std::string text = read_whole(std::string(QS_SOURCE_DIR) + "/dist/GALWEBD.MSG");
  for (const auto& [name, value] : numbers) {
    // "NAME {Label: 256} N ..." : the number stands between the last ": " and "}".
    const auto block = text.find(name + " {");
    const auto close = text.find('}', block);
    const auto number = text.rfind(": ", close) + 2;
    text.replace(number, close - number, value);
  }
  dir.write("GALWEBD.MSG", text);
}

// wghost with the test module in dir. The host's settings are
// dist/GALWEBD.MSG unless the test wrote its own (write_settings); port "0"
// asks for a free one.
host_start test_module_host(const temp_directory& dir, const char* dos_clock = nullptr, const char* port = "0") {
  if (!std::filesystem::exists(dir / "GALWEBD.MSG")) write_settings(dir, {});
  dir.write("WGHOST.CFG", "TESTMOD\n");
  dir.write("TESTMOD.MDF", "Module Name: Test Module\r\n");
  host_start start{dir.path(), {}, {{"QS_PORT", port}}, {}};
  if (dos_clock != nullptr) start.environment.emplace_back("DOS_CLOCK", dos_clock);
  return start;
}

// A connection to the host from another loopback address than 127.0.0.1.
int connect_from(const char* source, int port) { return connect_to(port, 0, source); }

std::string get(int port, const std::string& target) {
  return round_trip(port, "GET " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n");
}

std::string stream_body() {
  std::string body;
  for (int i = 0; i < 70000; ++i) body += static_cast<char>(i % 251);
  return body;
}

// The counter the test module keeps for user in GENERIC.DAT, read by this
// process as another program would read it; 0 when there is no record.
std::uint32_t generic_count(const char* user) {
  std::uint8_t record[generic_record_max] = {};
  put_text(record, 0, generic_user_id_size, user);
  put_text(record, generic_user_id_size, generic_module_name_size, "TESTMOD");
  keyed_open_mode(-2);
  keyed_file* file = open_keyed_file("GENERIC.DAT", static_cast<int>(generic_record_max));
  keyed_open_mode(0);
  std::uint32_t count = 0;
  if (qeqbtv(record, 0) && read_at_position(record, record_position(), 0)) {
    count = get_u32(record, static_cast<int>(generic_key_size));
  }
  close_keyed_file(file);
  return count;
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("WWW/Index.htm", "<html>home</html>");
    dir.write("WWW/Sub/Logo.GIF", "GIF89a");
    dir.write("SECRET.TXT", "secret");
    std::filesystem::create_symlink(dir / "SECRET.TXT", dir / "WWW/link.txt");
    std::filesystem::create_directory_symlink(dir.path(), dir / "WWW/up");
  }
  temp_directory dir;
};

TEST_F(Http, StaticFilesAreServedCaseBlindWithTheirType) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const std::string page = get(host.port(), "/INDEX.HTM");
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(reply_body(page), "<html>home</html>");
  EXPECT_EQ(reply_body(round_trip(host.port(), "GET http://test/index.htm HTTP/1.1\r\nConnection: close\r\n\r\n")),
            "<html>home</html>");
  const std::string home = get(host.port(), "/");
  EXPECT_EQ(reply_body(home), "<html>home</html>");
  const std::string logo = get(host.port(), "/sub/logo.gif");
  EXPECT_NE(logo.find("Content-Type: image/gif\r\n"), std::string::npos);
  EXPECT_EQ(reply_body(logo), "GIF89a");
  EXPECT_EQ(get(host.port(), "/missing.htm").rfind("HTTP/1.1 404 ", 0), 0u);
  // A pipe is no page: it must neither be served nor hold up the server.
  ASSERT_EQ(mkfifo((dir / "WWW/pipe.htm").c_str(), 0600), 0);
  EXPECT_EQ(get(host.port(), "/pipe.htm").rfind("HTTP/1.1 404 ", 0), 0u);
  EXPECT_EQ(reply_body(get(host.port(), "/index.htm")), "<html>home</html>");
}

TEST_F(Http, NothingOutsideTheDocumentDirectoryIsServed) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  for (const char* target :
       {"/../SECRET.TXT", "/sub/../../SECRET.TXT", "/%2e%2e%2fSECRET.TXT", "/%2E%2E/SECRET.TXT",
        "/sub%2f%2e%2e%2f%2e%2e%2fSECRET.TXT", "/..\\SECRET.TXT", "/sub\\..\\..\\SECRET.TXT", "/%5c..%5cSECRET.TXT",
        "/link.txt", "/up/SECRET.TXT", "/C:%5cSECRET.TXT", "/%00/index.htm", "/%zz"}) {
    const std::string reply = get(host.port(), target);
    EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0), 0u) << target;
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << target;
    EXPECT_EQ(reply.find("secret"), std::string::npos) << target;
  }
}

TEST_F(Http, TheHookSeesTheProtocolWordAndClientAddress) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  EXPECT_EQ(reply_body(round_trip(host.port(), "GET /hook/protocol HTTP/1.0\r\n\r\n")), "100 127.0.0.1");
  EXPECT_EQ(reply_body(get(host.port(), "/hook/protocol")), "101 127.0.0.1");
}

// Only a trusted proxy (127.0.0.1 by default) may name the client.
TEST_F(Http, ForwardedForNamesTheClientOnlyFromATrustedProxy) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const struct {
    const char* source;
    const char* fields;
    const char* client;
  } cases[] = {
      {"127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "X-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.0.1", "X-Forwarded-For: 10.9.9.9, 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.0.1", "X-Forwarded-For: 10.9.9.9\r\nX-Forwarded-For: 203.0.113.8, 127.0.0.1\r\n", "203.0.113.8"},
      {"127.0.0.1", "X-Forwarded-For: not-an-address\r\n", "127.0.0.1"},
      {"127.0.0.1", "X-Forwarded-For: 300.1.1.1\r\n", "127.0.0.1"},
      {"127.0.0.2", "X-Forwarded-For: 203.0.113.7\r\n", "127.0.0.2"},
  };
  for (const auto& c : cases) {
    const int fd = connect_from(c.source, host.port());
    ASSERT_GE(fd, 0) << c.source;
    send_all(fd, std::string("GET /hook/protocol HTTP/1.1\r\nHost: t\r\nConnection: close\r\n") + c.fields + "\r\n");
    EXPECT_EQ(reply_body(receive(fd)), std::string("101 ") + c.client) << c.source << " " << c.fields;
    close(fd);
  }
}

TEST_F(Http, AHandledReplyArrivesByteForByte) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const std::string body = stream_body();
  EXPECT_EQ(get(host.port(), "/hook/stream"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 70000\r\n\r\n" + body);
  // Body bytes handed over in memory, alone or before a stream, arrive in
  // order after the head; bytes of a declined request are never sent.
  for (const char* target : {"/hook/bytes", "/hook/bytesandstream"}) {
    EXPECT_EQ(round_trip(host.port(), std::string("GET ") + target + " HTTP/1.0\r\n\r\n"),
              "HTTP/1.0 200 OK\r\nContent-Length: 70000\r\n\r\n" + body)
        << target;
  }
  const std::string declined = get(host.port(), "/hook/bytesdeclined");
  EXPECT_EQ(declined.rfind("HTTP/1.1 404 ", 0), 0u) << declined;
  EXPECT_EQ(declined.find("left over"), std::string::npos) << declined;
}

TEST_F(Http, AHandledReplyWithoutHeadGetsAValidOne) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const std::string reply = round_trip(host.port(), "GET /hook/plain HTTP/1.0\r\n\r\n");
  EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply;
  EXPECT_NE(reply.find("Content-Length: 18\r\n"), std::string::npos) << reply;
  EXPECT_EQ(reply_body(reply), "<p>plain reply</p>");
}

TEST_F(Http, KeepAliveCarriesSeveralRepliesOfKnownLength) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const int fd = connect_to(host.port());
  ASSERT_GE(fd, 0);
  for (const char* target : {"/index.htm", "/hook/stream", "/hook/plain", "/missing", "/hook/old", "/hook/bytes",
                             "/hook/bytesandstream", "/index.htm"}) {
    send_all(fd, std::string("GET ") + target + " HTTP/1.1\r\nHost: test\r\n\r\n");
    const std::string reply = receive_reply(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << target;
    EXPECT_EQ(reply.find("Connection: close"), std::string::npos) << target;
  }
  // A module's HTTP/1.0 head of known length is kept open, and says so.
  send_all(fd, "GET /hook/old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(receive_reply(fd), "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello");
  // The field goes into the head, whatever the body bytes hold.
  send_all(fd, "GET /hook/bytes HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(receive_reply(fd),
            "HTTP/1.0 200 OK\r\nContent-Length: 70000\r\nConnection: keep-alive\r\n\r\n" + stream_body());
  // Pipelined: both arrive, in order.
  send_all(fd, "GET /hook/plain HTTP/1.1\r\nHost: t\r\n\r\nGET /index.htm HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(reply_body(receive_reply(fd)), "<p>plain reply</p>");
  EXPECT_EQ(reply_body(receive_reply(fd)), "<html>home</html>");
  close(fd);
}

TEST_F(Http, AReplyWhoseLengthIsWrongEndsItsConnection) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const std::string replies = round_trip(
      host.port(), "GET /hook/wronglength HTTP/1.1\r\nHost: t\r\n\r\nGET /index.htm HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(replies, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world");
  // A module head that asks to close, or an HTTP/1.0 client that did not
  // ask to keep the connection, ends it after the reply, unchanged.
  const struct {
    const char* request;
    const char* reply;
  } closing[] = {
      {"GET /hook/oldclose HTTP/1.1\r\nHost: t\r\n\r\n",
       "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
      {"GET /hook/old HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
  };
  for (const auto& c : closing) {
    EXPECT_EQ(round_trip(host.port(), std::string(c.request) + "GET /index.htm HTTP/1.1\r\nHost: t\r\n\r\n"), c.reply)
        << c.request;
  }
}

TEST_F(Http, OversizedAndSlowClientsDoNotStopOthers) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const int slow = connect_to(host.port());
  send_all(slow, "GET /index.htm HTTP/1.1\r\nHost: te");
  const int silent = connect_to(host.port());

  const std::string big_head = "GET /index.htm HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n";
  EXPECT_EQ(round_trip(host.port(), big_head).rfind("HTTP/1.0 431 ", 0), 0u);
  const std::string long_url = "GET /" + std::string(3000, 'b') + " HTTP/1.1\r\nHost: t\r\n\r\n";
  EXPECT_EQ(round_trip(host.port(), long_url).rfind("HTTP/1.1 414 ", 0), 0u);
  const std::string big_body =
      "POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'c');
  EXPECT_EQ(round_trip(host.port(), big_body).rfind("HTTP/1.0 413 ", 0), 0u);
  EXPECT_EQ(round_trip(host.port(), "NONSENSE\r\n\r\n").rfind("HTTP/1.0 400 ", 0), 0u);

  EXPECT_EQ(reply_body(get(host.port(), "/index.htm")), "<html>home</html>");
  EXPECT_EQ(reply_body(get(host.port(), "/hook/plain")), "<p>plain reply</p>");
  // The slow client still gets its answer once it finishes.
  send_all(slow, "st\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply_body(receive(slow)), "<html>home</html>");
  close(slow);
  close(silent);
}

TEST_F(Http, HeadAndPostRepliesKeepTheConnectionInStep) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const struct {
    const char* request;
    const char* status_line;
    const char* length;  // the Content-Length the reply states; nullptr: any
    const char* body;    // what follows the head before the next reply
  } cases[] = {
      {"HEAD /index.htm HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 200 OK", "17", ""},
      {"HEAD /hook/stream HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 200 OK", "70000", ""},
      {"HEAD /hook/bytes HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.0 200 OK", "70000", ""},
      {"HEAD /hook/plain HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.0 200 OK", "18", ""},
      {"HEAD /missing.htm HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 404 Not Found", nullptr, ""},
      {"POST /hook/plain HTTP/1.1\r\nHost: t\r\nContent-Length: 7\r\n\r\na=1&b=2", "HTTP/1.0 200 OK", "18",
       "<p>plain reply</p>"},
      {"POST /hook/plain HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n0\r\n\r\n",
       "HTTP/1.0 200 OK", "18", "<p>plain reply</p>"},
  };
  for (const auto& c : cases) {
    // A second request on the same connection shows whether the first
    // reply (and the request's own body) took exactly its bytes.
    const std::string all = round_trip(
        host.port(), std::string(c.request) + "GET /index.htm HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    const auto head_end = all.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << c.request;
    const std::string head = all.substr(0, head_end + 2);
    EXPECT_EQ(head.rfind(std::string(c.status_line) + "\r\n", 0), 0u) << c.request << head;
    if (c.length != nullptr) {
      EXPECT_NE(head.find(std::string("Content-Length: ") + c.length + "\r\n"), std::string::npos) << c.request;
    }
    const std::string after = all.substr(head_end + 4);
    EXPECT_EQ(after.substr(0, std::strlen(c.body)), c.body) << c.request;
    const std::string next = after.substr(std::min(after.size(), std::strlen(c.body)));
    EXPECT_EQ(next.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.request << next.substr(0, 100);
    EXPECT_EQ(reply_body(next), "<html>home</html>") << c.request;
  }
  // Other methods are refused, and the connection with them.
  const std::string refused = round_trip(
      host.port(), "DELETE /index.htm HTTP/1.1\r\nHost: t\r\n\r\nGET /index.htm HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u) << refused;
  EXPECT_EQ(refused.find("home"), std::string::npos);
}

TEST_F(Http, ConnectionsBeyondTheCapAreClosedAtOnce) {
  write_settings(dir, {{"WEBCONNS", "2"}});
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const int first = connect_to(host.port());
  const int second = connect_to(host.port());
  // Connections are taken in order: a third is over the cap.
  EXPECT_EQ(get(host.port(), "/index.htm"), "");
  // Those within the cap are served as ever.
  send_all(second, "GET /index.htm HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(reply_body(receive_reply(second)), "<html>home</html>");
  // Once one of them closes, a new client gets in again.
  close(first);
  std::string reply;
  for (int waited = 0; waited < patience_ms && reply.empty(); waited += 20) {
    reply = get(host.port(), "/index.htm");
    if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(reply_body(reply), "<html>home</html>");
  close(second);
}

TEST_F(Http, AClientThatDoesNotReadHoldsNoChannel) {
  write_settings(dir, {{"WEBCHANS", "1"}});
  // Far more than the socket buffers between the host and a client that
  // does not read, so its reply stays unfinished.
  const std::string big(32 << 20, 'z');
  dir.write("WWW/BIG.BIN", big);
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  const int reader = connect_to(host.port(), 4096);
  ASSERT_GE(reader, 0);
  send_all(reader, "GET /big.bin HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  const std::string begun = receive(reader, 1);
  ASSERT_EQ(begun, "H");
  // A module reply that is not read either.
  const int hook_reader = connect_to(host.port(), 4096);
  std::string pipelined;
  for (int i = 0; i < 20; ++i) pipelined += "GET /hook/stream HTTP/1.1\r\nHost: t\r\n\r\n";
  send_all(hook_reader, pipelined);

  // The one channel is free for everybody else.
  EXPECT_EQ(reply_body(get(host.port(), "/hook/plain")), "<p>plain reply</p>");
  EXPECT_EQ(reply_body(get(host.port(), "/index.htm")), "<html>home</html>");

  // The held replies still arrive whole.
  const std::string whole = begun + receive(reader);
  close(reader);
  EXPECT_EQ(reply_body(whole).size(), big.size());
  const std::string first = receive_reply(hook_reader);
  EXPECT_EQ(reply_body(first), stream_body());
  close(hook_reader);
}

// Clients that attack the host while visitors ask for pages: every
// visitor's request is answered.
TEST_F(Http, HostileClientsDoNotStopVisitors) {
  write_settings(dir, {{"WEBFBTO", "2"}, {"WEBHEDTO", "2"}, {"WEBPERIP", "3"}});
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  std::vector<int> attackers;
  // More silent and trickling connections than the old cap of 256.
  for (int i = 0; i < 300; ++i) attackers.push_back(connect_to(host.port()));
  for (int i = 0; i < 150; ++i) send_all(attackers[i], "GET /index.htm HTTP/1.1\r\nHo");
  // Non-readers of pipelined module replies.
  for (int i = 0; i < 40; ++i) {
    const int fd = connect_to(host.port(), 4096);
    std::string pipelined;
    for (int j = 0; j < 10; ++j) pipelined += "GET /hook/stream HTTP/1.1\r\nHost: t\r\n\r\n";
    send_all(fd, pipelined);
    attackers.push_back(fd);
  }
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(reply_body(get(host.port(), "/hook/plain")), "<p>plain reply</p>") << i;
    if (i < 150) send_all(attackers[i], "s");  // still trickling
  }
  // 200 ordinary clients at once, far more than the 32 channels: every one is answered.
  std::vector<int> visitors;
  for (int i = 0; i < 200; ++i) {
    visitors.push_back(connect_to(host.port()));
    send_all(visitors.back(), "GET /hook/plain HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  }
  int answered = 0;
  for (const int fd : visitors) {
    if (reply_body(receive(fd)) == "<p>plain reply</p>") ++answered;
    close(fd);
  }
  EXPECT_EQ(answered, 200);

  const struct {
    std::string request;
    const char* status_line;
  } refused[] = {
      {"GET /" + std::string(8636, 'u') + " HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 414 "},
      {"GET /index.htm HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.0 431 "},
      {"POST /hook/plain HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\nabc", "HTTP/1.1 400 "},
      {"POST /hook/plain HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked, gzip\r\n\r\nabc", "HTTP/1.1 400 "},
  };
  for (const auto& c : refused) {
    const std::string reply = round_trip(host.port(), c.request);
    EXPECT_EQ(reply.rfind(c.status_line, 0), 0u) << c.request.substr(0, 80) << "\n" << reply.substr(0, 80);
  }

  // One address other than the local proxy's gets three connections.
  std::vector<int> capped;
  for (int i = 0; i < 3; ++i) capped.push_back(connect_from("127.0.0.2", host.port()));
  const int over = connect_from("127.0.0.2", host.port());
  ASSERT_GE(over, 0);
  send_all(over, "GET /index.htm HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(receive(over), "");
  close(over);
  send_all(capped[0], "GET /index.htm HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply_body(receive(capped[0])), "<html>home</html>");
  for (const int fd : capped) close(fd);

  // The trickling heads run out of time and are closed by the host.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(receive(attackers[0]), "");
  EXPECT_EQ(reply_body(get(host.port(), "/index.htm")), "<html>home</html>");
  for (const int fd : attackers) close(fd);
}

TEST_F(Http, ModuleRecordsAndAuditEntriesReachTheirFilesWhileTheHostRuns) {
  running_host host(test_module_host(dir));
  ASSERT_NE(host.port(), 0);
  EXPECT_EQ(reply_body(get(host.port(), "/hook/count")), "counted");
  EXPECT_EQ(reply_body(get(host.port(), "/hook/count")), "counted");
  EXPECT_EQ(reply_body(get(host.port(), "/hook/audit")), "audited");
  // Another program sees them within about a second, long before shutdown.
  std::uint32_t seen = 0;
  bool audited = false;
  for (int waited = 0; waited < patience_ms && (seen < 2 || !audited); waited += 50) {
    seen = generic_count("Visitor");
    audited = read_whole(dir / "AUDIT.TXT").find("TESTMOD: Request -- /hook/audit") != std::string::npos;
    if (seen < 2 || !audited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(seen, 2u);
  EXPECT_TRUE(audited);
}

TEST_F(Http, StopSignalsShutDownInOrder) {
  std::uint32_t runs = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    std::filesystem::remove(dir / "SHUTDOWN.TXT");
    running_host host(test_module_host(dir));
    ASSERT_NE(host.port(), 0);
    EXPECT_EQ(reply_body(get(host.port(), "/hook/plain")), "<p>plain reply</p>");
    EXPECT_EQ(reply_body(get(host.port(), "/hook/audit")), "audited");
    EXPECT_EQ(host.stop(signal), 0) << signal;
    EXPECT_EQ(read_whole(dir / "SHUTDOWN.TXT"), "done") << signal;
    // Every audit entry made up to the end, the shutdown routine's too, is
    // in the trail and on the console once the host is gone.
    for (const std::string& text : {read_whole(dir / "AUDIT.TXT"), read_whole(dir / "CONSOLE.TXT")}) {
      const auto request = text.rfind("TESTMOD: Request -- /hook/audit");
      const auto shut_down = text.rfind("TESTMOD: Shut down");
      ASSERT_NE(request, std::string::npos) << signal << text;
      ASSERT_NE(shut_down, std::string::npos) << signal << text;
      EXPECT_LT(request, shut_down) << signal;
    }
    // What the shutdown routine wrote is in the file once the host is gone.
    EXPECT_EQ(generic_count("Shutdown"), ++runs) << signal;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "CLEANUP.TXT"));
}

TEST_F(Http, AHostThatCannotListenStillShutsItsModulesDown) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);

  running_host host(test_module_host(dir, nullptr, std::to_string(ntohs(address.sin_port)).c_str()));
  EXPECT_EQ(host.port(), 0);
  EXPECT_EQ(host.stop(0), 1);
  EXPECT_NE(read_whole(dir / "CONSOLE.TXT").find("Cannot listen on 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(read_whole(dir / "SHUTDOWN.TXT"), "done");
  EXPECT_EQ(generic_count("Shutdown"), 1u);
  close(taken);
}

TEST_F(Http, ADateChangeCallsTheDailyCleanupOnce) {
  running_host host(test_module_host(dir, "2026-12-31 23:59:59"));
  ASSERT_NE(host.port(), 0);
  for (int waited = 0; waited < patience_ms && !std::filesystem::exists(dir / "CLEANUP.TXT"); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Requests still work after the cleanup ran.
  EXPECT_EQ(reply_body(get(host.port(), "/hook/plain")), "<p>plain reply</p>");
  EXPECT_EQ(host.stop(), 0);
  EXPECT_EQ(read_whole(dir / "CLEANUP.TXT"), "1");
}

}  // namespace
