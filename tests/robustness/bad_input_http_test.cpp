// Bad input against the running host: mangled search URLs and raw malformed
// HTTP, and random page files through the real indexer. The host must keep
// answering a normal search and the index must stay whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <random>
#include <set>

#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "tests/robustness/mangled_input.h"
#include "tests/robustness/running_site.h"
#include "tests/support/site_host_suite.h"

namespace {

// The class passes itself to site_host_suite, so that static members of the base belong to this
// suite alone and RankedBadInput has its own. The host is reached from a static function and is
// therefore not state of one test object.
class BadInput : public site_host_suite<BadInput> {
 protected:
  // The request every case ends with: a plain search must still be answered.
  static void expect_normal_search(const std::string& after) {
    const http_reply reply = http_get(host->port, search_url("modem"), true);
    // result_page_fault gives text, empty for a good page, so a failure prints what was wrong with
    // the page.
    EXPECT_EQ(result_page_fault(reply), "") << "after " << after;
    // A whole page that lists no hits would pass the check above, so at least one link is asked
    // for as well.
    EXPECT_FALSE(hit_links(reply.body).empty()) << "after " << after;
  }
};

TEST_F(BadInput, MangledSearchUrlsAreAnsweredWithWholePages) {
  // A fixed seed makes mt19937 give the same numbers in each run, so a failing case comes back.
  std::mt19937 random(1);
  for (int i = 0; i < 300; ++i) {
    const std::string url = mangled_search_url(random);
    const http_reply reply = http_get(host->port, url, i % 2 == 1);
    // The module takes URLs of up to 120 characters; longer ones go on to
    // the document directory, which has no such file; the server refuses
    // what is longer than its limit of 2048.
    if (url.size() <= 120) {
      EXPECT_EQ(reply.status, 200) << url << "\n" << reply.head;
    } else if (url.size() < 2000) {
      // Sizes from 2000 to 2100 get no status check: so near the limit of 2048 a few characters
      // decide between 404 and 414. A URL of 1999 characters must give 404, one of 2101 must give
      // 414.
      EXPECT_EQ(reply.status, 404) << url << "\n" << reply.head;
    } else if (url.size() > 2100) {
      EXPECT_EQ(reply.status, 414) << url.size();
    }
    // This holds for the refusals too: a 404 or 414 must also state the length of the body that
    // arrived.
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << url;
    // EXPECT failures do not end a test. Without this return one broken reply could be reported up
    // to 300 times.
    if (HasFailure()) return;
  }
  expect_normal_search("mangled search URLs");
}

// The same against the ranked search, which takes search URLs of any
// length the server lets through.
class RankedBadInput : public site_host_suite<RankedBadInput, true> {};

TEST_F(RankedBadInput, MangledQueriesAreAnsweredWithWholePages) {
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    const std::string url = mangled_ranked_url(random);
    const http_reply reply = http_get(host->port, url, i % 2 == 1);
    // Longer URLs may get any status here; a 200 among them still has its length checked below.
    if (url.size() < 2000) {
      EXPECT_EQ(reply.status, 200) << url.substr(0, 300) << "\n" << reply.head;
      EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8") << reply.head;
    }
    // A 200 reply without a Content-Length passes, as there is nothing to compare the body with.
    if (reply.status == 200 && !reply.header("Content-Length").empty()) {
      EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << url.substr(0, 300);
    }
    if (HasFailure()) return;
  }
  // expect_normal_search belongs to BadInput, which this suite does not derive from, so the
  // closing search is written out and looks for a known address in the page.
  const http_reply reply = http_get(host->port, search_url("modem"), true);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("http://www.example.com/"), std::string::npos) << reply.body;
}

TEST_F(BadInput, RawBytesInTheRequestTargetNeverStopTheServer) {
  std::mt19937 random(2);
  for (int i = 0; i < 200; ++i) {
    // The length is 0 to 63, and 0 leaves the KeyWord value empty. The bytes go in unescaped, so a
    // space or a line end among them can cut the target short.
    const std::string target = "/WGScoutex.htm?KeyWord=" + random_bytes(random, random() % 64);
    const int connection = connect_to(host->port);
    // An empty reply is accepted below, so a server that died shows here, when the next case
    // cannot connect.
    ASSERT_GE(connection, 0) << "case " << i;
    send_all(connection, "GET " + target + " HTTP/1.0\r\n\r\n");
    const std::string reply = receive(connection, 0, 5000);
    close(connection);
    // A status line or a closed connection; the parser refuses what it must.
    if (!reply.empty()) {
      // rfind with start 0 can match only at the very beginning, which makes it a test for a
      // prefix.
      EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << "case " << i;
    }
  }
  expect_normal_search("raw bytes in request targets");
}

TEST_F(BadInput, MalformedRequestsLeaveTheServerServing) {
  std::mt19937 random(3);
  const std::string huge_header = "GET / HTTP/1.1\r\nX-Big: " + std::string(200000, 'a') + "\r\n\r\n";
  std::string many_headers = "GET / HTTP/1.1\r\n";
  // The lines run from X-0 to X-4999 and come to about 54,000 bytes, far fewer than the huge
  // header's 200,000, so this case strains the number of headers more than their size.
  for (int i = 0; i < 5000; ++i) many_headers += "X-" + std::to_string(i) + ": v\r\n";
  many_headers += "\r\n";
  // The bytes are held as std::string because some cases contain zeros. The case with a zero in
  // its head gives its length, since a string built from the bare literal would end at that zero.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"garbage", random_bytes(random, 4096)},
      {"garbage lines", "\r\n\r\n\r\nHELLO\r\n\r\n"},
      {"no version", "GET /WGScoutex.htm?KeyWord=modem\r\n\r\n"},
      {"unknown version", "GET / HTTP/9.9\r\n\r\n"},
      {"unknown method", "BREW /pot HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"huge header", huge_header},
      {"many headers", many_headers},
      {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n"},
      {"zero bytes in head", std::string("GET / HTTP/1.1\r\nHo\0st: x\r\n\r\n", 29)},
      {"huge length, no body", "POST /WGScoutex.htm HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"},
      {"negative length", "POST /WGScoutex.htm HTTP/1.1\r\nContent-Length: -5\r\n\r\nabc"},
      {"bad chunk", "POST /WGScoutex.htm HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\nabc\r\n"},
      {"pipelined junk", "GET /WGScoutex.htm?KeyWord=modem HTTP/1.1\r\nHost: x\r\n\r\n" + random_bytes(random, 2000)},
      {"pipelined requests",
       "GET /WGScoutex.htm?KeyWord=modem HTTP/1.1\r\nHost: x\r\n\r\n"
       "GET /WGScoutex.htm?KeyWord=club HTTP/1.1\r\nHost: x\r\n\r\n"
       "GET /WGScoutex.htm?KeyWord=%zz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"long target", "GET /WGScoutex.htm?KeyWord=" + std::string(100000, 'k') + " HTTP/1.1\r\n\r\n"},
  };
  for (const auto& [name, bytes] : cases) {
    const int connection = connect_to(host->port);
    ASSERT_GE(connection, 0) << name;
    send_all(connection, bytes);
    const std::string reply = receive(connection, 0, 5000);
    close(connection);
    if (!reply.empty()) {
      EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << name;
    }
    // The search follows each case, not just the last, so a failure names the input that upset the
    // server.
    expect_normal_search(name);
  }
}

TEST_F(BadInput, SlowAndHalfSentRequestsDoNotHoldUpOthers) {
  // Connections that send part of a request and then wait, or dribble it a
  // byte at a time: a normal search is served beside them.
  std::vector<int> held;
  // The first entry sends nothing at all and only holds a connection; the last has a complete head
  // but 3 of its 100 body bytes.
  const char* const partial[] = {"", "G", "GET /WGScoutex.htm?KeyWord=mod", "GET / HTTP/1.1\r\nHost: x\r\n",
                                 "POST /WGScoutex.htm HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc"};
  for (int round = 0; round < 4; ++round)
    for (const char* bytes : partial) {
      const int connection = connect_to(host->port);
      ASSERT_GE(connection, 0);
      send_all(connection, bytes);
      // The descriptors stay open until the end of the test. With four rounds of five requests, 20
      // unfinished connections are held while the searches below run.
      held.push_back(connection);
    }
  expect_normal_search("half-sent requests");

  const int dribbling = connect_to(host->port);
  ASSERT_GE(dribbling, 0);
  // Connection: close asks the server to end the connection after the reply, where HTTP/1.1 would
  // otherwise keep it open.
  const std::string request = "GET /WGScoutex.htm?KeyWord=club HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  for (std::size_t i = 0; i < request.size(); ++i) {
    send_all(dribbling, request.substr(i, 1));
    // The request has 72 bytes, so the search runs five times, after the bytes at 0, 16, 32, 48
    // and 64.
    if (i % 16 == 0) expect_normal_search("a request sent a byte at a time");
  }
  const std::string reply = receive(dribbling, 0, 5000);
  EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << reply;
  // The version, such as HTTP/1.1, takes 8 characters, so the status with its spaces must be found
  // at index 8.
  EXPECT_EQ(reply.find(" 200 "), 8u) << reply;
  close(dribbling);
  for (int connection : held) close(connection);
  // Dropping 20 requests halfway is a case of its own, so the server is asked once more.
  expect_normal_search("closing the half-sent requests");
}

// Random page files: tags, entities, titles, the exclusion marker, long
// words, every byte value, Ctrl-Z, and sizes around the parser's chunk.
std::string random_page(std::mt19937& random) {
  // Most tags stand here as separate halves, so random order leaves them unclosed, stray or
  // wrongly nested. <TITLE> is listed twice and so drawn twice as often as a piece listed once.
  static const char* const pieces[] = {"<P>",
                                       "</P>",
                                       "<B>",
                                       "<A HREF=\"x.htm\">",
                                       "</A>",
                                       "<",
                                       ">",
                                       "<<>>",
                                       "<TITLE>",
                                       "</TITLE>",
                                       "<title>A title</title>",
                                       "<TITLE>",
                                       "</title>",
                                       "&amp;",
                                       "&lt;",
                                       "&#65;",
                                       "&#xFF;",
                                       "&#999999;",
                                       "&nbsp;",
                                       "&bogus;",
                                       "&",
                                       "&;",
                                       "<!-- NOSEARCH>",
                                       "<!-- nosearch>",
                                       "<!--",
                                       "-->",
                                       "\x1A",
                                       "\xFF\xFF",
                                       "\r\n",
                                       "\n",
                                       "\r",
                                       "\t",
                                       " ",
                                       "modem ",
                                       "Harbor ",
                                       "lights ",
                                       "MODEM ",
                                       "clubhouse ",
                                       "zqrandom "};
  static const std::size_t chunk_sizes[] = {16382, 16383, 16384, 32766, 32767, 32768};
  std::string page;
  // About one page in six gets a size from the table; the others have 0 to 2999 bytes, and 0 gives
  // an empty file.
  const std::size_t target = random() % 6 == 0 ? chunk_sizes[random() % std::size(chunk_sizes)] : random() % 3000;
  while (page.size() < target) {
    // Six of the eight values fall to default, so about three quarters of the draws take a piece
    // from the list.
    switch (random() % 8) {
      case 0:
        page += random_bytes(random, random() % 40);
        break;
      case 1: {
        const std::size_t length = random() % 600;  // its own draw: one order in every build
        page += std::string(length, static_cast<char>('a' + random() % 26)) + " ";
        break;
      }
      default:
        page += pieces[random() % std::size(pieces)];
        break;
    }
  }
  // The last piece can overshoot, and the exact size matters at the chunk edges: 16380 bytes plus
  // the 10 of "clubhouse " would be 16390, cut back here to 16382. The cut may fall inside a tag
  // or an entity.
  page.resize(target);
  return page;
}

// N is both the array's size and the record length given to the open, so buffer and file cannot
// disagree unnoticed: an open with buffers shorter than the records stops.
template <std::size_t N>
std::vector<std::array<std::uint8_t, N>> all_records(const std::filesystem::path& path, int key) {
  std::vector<std::array<std::uint8_t, N>> records;
  // The opened file becomes the current one, on which query_key, query_step and record_position
  // work without a handle. The walk must therefore finish before another file is opened or
  // selected.
  keyed_file* file = open_keyed_file(path.c_str(), static_cast<int>(N));
  std::array<std::uint8_t, N> record{};
  // query_key already stands on the first record, so the loop reads before it steps. A file
  // without records gives an empty vector.
  if (query_key(nullptr, key, key_query::first)) {
    do {
      if (read_at_position(record.data(), record_position(), key)) records.push_back(record);
    } while (query_step());
  }
  close_keyed_file(file);
  return records;
}

TEST_F(BadInput, RandomPagesAreIndexedIntoAWholeIndexAndSearched) {
  clear_site(*host);
  std::mt19937 random(4);
  // The remainder of k spreads the pages over three places: p0.htm at the top, r1/p1.htm and
  // r2/p2.htm in directories, then p3.htm at the top again.
  for (int k = 0; k < 80; ++k)
    write_page(*host, (k % 3 ? "r" + std::to_string(k % 3) + "/" : std::string()) + "p" + std::to_string(k) + ".htm",
               random_page(random));
  ASSERT_EQ(run_indexer(host->drive_c), 0);

  // Every keyword record belongs to a stored page and a known site, and
  // every stored page is a file of the site.
  const std::filesystem::path index = host->drive_c / "WGSERV" / "QS_WWW";
  // Mode -2 opens read-only, so the walks leave the index as the indexer wrote it.
  keyed_open_mode(-2);
  std::set<std::uint32_t> page_numbers, site_numbers;
  for (const auto& page : all_records<pagedat::size>(index / "QS_WWWP.DAT", pagedat::key_page)) {
    page_numbers.insert(get_u32(page.data(), pagedat::page_number));
    std::string name(get_text(page.data(), pagedat::file_name, pagedat::text_width));
    // Stored names may use backslashes and capitals, while the files were written with slashes and
    // small letters, so the name is folded before the lookup.
    for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string site(get_text(page.data(), pagedat::site_url, pagedat::text_width));
    // file_name begins with a slash now; the site adds the first-level directory.
    const std::string relative = site.size() > 15 ? site.substr(16) + name : name.substr(1);
    // The relative part must not begin with a slash: joining an absolute path would discard the
    // site directory. A top page /p0.htm thus becomes p0.htm, while a site text with r1 from index
    // 16 on and the name /p1.htm give r1/p1.htm.
    EXPECT_TRUE(std::filesystem::exists(site_directory(*host) / relative)) << site << name;
  }
  for (const auto& domain : all_records<domaindat::size>(index / "QS_WWWD.DAT", domaindat::key_site))
    site_numbers.insert(get_u32(domain.data(), domaindat::site_number));
  std::set<std::string> words;
  for (const auto& keyword : all_records<keydat::size>(index / "QS_WWWK.DAT", keydat::key_page_word)) {
    const std::string text(get_text(keyword.data(), keydat::keyword, keydat::keyword_width));
    // The check goes one way: a keyword needs its page, but a page without keywords is fine, as
    // random pages may hold no words.
    EXPECT_EQ(page_numbers.count(get_u32(keyword.data(), keydat::page_number)), 1u) << text;
    EXPECT_EQ(site_numbers.count(get_u32(keyword.data(), keydat::site_number)), 1u) << text;
    EXPECT_FALSE(text.empty());
    // The set keeps a word found on many pages once, so it is searched at most once.
    words.insert(text);
  }
  // With nothing stored, the loops over pages and words would pass without checking anything.
  ASSERT_FALSE(page_numbers.empty());
  ASSERT_FALSE(words.empty());

  // Each stored word, searched as stored, finds pages of the site.
  int searched = 0;
  for (const std::string& text : words) {
    // Words 0, 7, 14 and so on are searched, which keeps the requests to about a seventh of the
    // words.
    if (searched++ % 7 != 0) continue;
    const http_reply reply = http_get(host->port, search_url(escaped(text)));
    ASSERT_EQ(result_page_fault(reply), "") << text;
    // Only words made wholly of letters and digits must find a page; others need just a whole
    // result page. The cast matters because isalnum is undefined for negative char values.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (plain) {
      EXPECT_FALSE(hit_links(reply.body).empty()) << text;
    }
    for (const std::string& link : hit_links(reply.body))
      EXPECT_TRUE(std::filesystem::exists(file_of_link(*host, link))) << link;
  }
}

}  // namespace
