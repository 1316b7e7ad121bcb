// The full-text file: what a query finds and in which order, excerpts,
// replacing and removing entries, the stored texts the engine reads back, a
// reader beside the writer, and query text that can never make the engine
// fail.
#include "index/fulltext.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/recman/fulltext_texts.h"
#include "tests/recman/fulltext_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A handful of pages, each there to be found (or not) by the cases below.
void add_sample_pages(keyed_file* file) {
  // Pages 1 and 4 share quick, brown and fox, but only page 1 has "quick brown" in that order,
  // which tells a phrase from loose words. Page 1 has select in its title and page 2 in its body
  // alone, which gives the ranking case its order.
  fulltext_add_page(file, page(1, 1, "SELECT", "SELECT retrieves rows from zero or more tables. The quick brown fox.",
                               "sql select", "Synopsis"));
  fulltext_add_page(
      file, page(2, 1, "CREATE INDEX", "CREATE INDEX constructs an index on the specified column; a select may use it.",
                 "sql createindex"));
  fulltext_add_page(file, page(3, 2, "Über uns", "Wir schreiben über Datenbanken und Straßen."));
  fulltext_add_page(file, page(4, 2, "Vacuum", "VACUUM reclaims storage: brown, then quick, then fox."));
  fulltext_add_page(file, page(5, 1, "Indexes", "Indexing and indexes.", "indexes"));
}

// The two flags are prefix and excluded, in that order. A prefix term applies the prefix to its
// last word, as the case {"create", "ind"} shows.
fulltext_term prefix(std::string text) { return {{std::move(text)}, true, false}; }
fulltext_term without(std::string text) { return {{std::move(text)}, false, true}; }
fulltext_term phrase(std::vector<std::string> words) { return {std::move(words), false, false}; }

// The hits' order is kept, so a test of the ranking can compare the list directly; others sort it
// first.
std::vector<std::uint32_t> pages_of(const fulltext_result& result) {
  std::vector<std::uint32_t> pages;
  for (const fulltext_hit& hit : result.hits) pages.push_back(hit.page_number);
  return pages;
}

// An open, writable full-text file for one test. The destructor's body runs before the members go,
// so the file is closed before dir removes its directory.
struct temp_fulltext {
  temp_directory dir;
  std::string path = dir / "QS_WWWF.DAT";
  keyed_file* file = nullptr;
  temp_fulltext() {
    // keyed_open_mode takes no file but governs later opens, so the mode is set here rather than
    // taken as some earlier test left it.
    keyed_open_mode(0);
    file = open_fulltext_file(path.c_str());
  }
  ~temp_fulltext() { close_keyed_file(file); }
};

struct query_case {
  const char* name;
  std::vector<fulltext_term> terms;
  // Empty means pages of all sites.
  std::optional<std::uint32_t> site;
  std::vector<std::uint32_t> expected;  // in order when ordered, else any order
  bool ordered;
};

TEST(Fulltext, QueriesFindTheirPages) {
  temp_fulltext index;
  add_sample_pages(index.file);
  // Dropped words decide several cases. "!!!" leaves nothing to look for, so "select" alone finds
  // 1 and 2, while a query left with excluded terms only finds nothing. For two exclusions,
  // "select" gives 1 and 2, "rows" takes 1 away and "storage" neither, which leaves 2.
  const std::vector<query_case> cases = {
      {"every word must match", {word("select"), word("rows")}, {}, {1}, false},
      {"words anywhere on the page", {word("quick"), word("brown")}, {}, {1, 4}, false},
      {"phrase in order only", {phrase({"quick", "brown"})}, {}, {1}, false},
      {"prefix", {prefix("constr")}, {}, {2}, false},
      {"prefix of a phrase's last word", {{{"create", "ind"}, true, false}}, {}, {2}, false},
      {"exclusion", {word("fox"), without("vacuum")}, {}, {1}, false},
      {"two exclusions", {word("select"), without("rows"), without("storage")}, {}, {2}, false},
      {"diacritics do not count", {word("uber")}, {}, {3}, false},
      {"diacritics typed", {word("ÜBER")}, {}, {3}, false},
      {"sharp s", {word("straßen")}, {}, {3}, false},
      {"letter case does not count, the title ranks first", {word("SeLeCt")}, {}, {1, 2}, true},
      {"site filter", {word("fox")}, 2u, {4}, false},
      {"site filter on a site without the word", {word("uber")}, 1u, {}, false},
      {"only excluded terms match nothing", {without("select")}, {}, {}, false},
      {"no terms match nothing", {}, {}, {}, false},
      {"a word without letters is dropped", {word("!!!"), word("select")}, {}, {1, 2}, false},
      {"a term left without words is dropped", {phrase({"--", "..."}), word("vacuum")}, {}, {4}, false},
      {"a word the engine cuts in two is a phrase", {word("create-index")}, {}, {2}, false},
      {"a word never stored", {word("zebra")}, {}, {}, false},
  };
  for (const query_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit of 10 is above the five sample pages, so the hits are complete and total must
    // equal the length of the expected list.
    fulltext_result result = fulltext_search(index.file, {c.terms, c.site}, 0, 10);
    std::vector<std::uint32_t> found = pages_of(result);
    std::vector<std::uint32_t> expected = c.expected;
    // Where the case is not about ranking, both lists are sorted so that a change of ranking does
    // not fail it.
    if (!c.ordered) {
      std::sort(found.begin(), found.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(result.total, c.expected.size());
  }
}

// A long reference page named by the word outranks a short page that only
// repeats it.
TEST(Fulltext, TitleOutranksRepeatsOnAShortPage) {
  temp_fulltext index;
  std::string filler;
  // 3000 filler words drawn from word0 to word49 make page 2 long. Its body has the word three
  // times against five in page 1's few words, so the body alone would favour page 1.
  for (int i = 0; i < 3000; ++i) filler += " word" + std::to_string(i % 50);
  fulltext_add_page(index.file, page(1, 1, "Other", "vacuum vacuum vacuum vacuum vacuum and then some"));
  fulltext_add_page(index.file, page(2, 1, "Vacuum", filler + " vacuum vacuum vacuum", "sql vacuum"));
  // Ten more pages without the word make it rare, 2 pages out of 12. Were it on every page, a
  // ranking that weighs a word by its rarity would have little to go by.
  for (std::uint32_t number = 3; number < 13; ++number)
    fulltext_add_page(index.file, page(number, 1, "Page " + std::to_string(number), "unrelated text"));
  EXPECT_EQ(pages_of(fulltext_search(index.file, {{word("vacuum")}, {}}, 0, 10)), (std::vector<std::uint32_t>{2, 1}));
}

TEST(Fulltext, PagingShowsEveryPageOnceWithTheTotal) {
  temp_fulltext index;
  // Numbering starts at 0, so page number 0 is covered as well. Each body is two words long with
  // "common" once, which invites equal ranks; the order among equals must then hold from one query
  // to the next, or paging would repeat some pages and skip others.
  for (std::uint32_t number = 0; number < 25; ++number)
    fulltext_add_page(index.file,
                      page(number, 1, "Page " + std::to_string(number), std::string(number + 1, 'x') + " common"));
  std::vector<std::uint32_t> seen;
  // Offsets 0, 10 and 20 give 10, 10 and 5 hits, while total stays at 25 throughout.
  for (std::uint32_t offset = 0; offset < 30; offset += 10) {
    fulltext_result result = fulltext_search(index.file, {{word("common")}, {}}, offset, 10);
    EXPECT_EQ(result.total, 25u);
    EXPECT_EQ(result.hits.size(), std::min<std::size_t>(10, 25 - offset));
    for (std::uint32_t number : pages_of(result)) seen.push_back(number);
  }
  std::sort(seen.begin(), seen.end());
  // In a sorted list a repeat stands next to its twin, so finding no equal neighbours among 25
  // entries means that each page came exactly once.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 25u);
  // An offset past the end is no error: no hits come back, and the total is still right.
  EXPECT_TRUE(fulltext_search(index.file, {{word("common")}, {}}, 40, 10).hits.empty());
  EXPECT_EQ(fulltext_search(index.file, {{word("common")}, {}}, 40, 10).total, 25u);
}

TEST(Fulltext, HitsCarryTitleAndMarkedExcerpt) {
  temp_fulltext index;
  add_sample_pages(index.file);
  // Page 4 also holds both words, but it belongs to site 2, so the filter leaves page 1 alone.
  // "Quick" is typed with a capital and the excerpt keeps the page's own spelling.
  fulltext_result result = fulltext_search(index.file, {{word("fox"), word("Quick")}, 1u}, 0, 10);
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].title, "SELECT");
  // Bytes 2 and 3 enclose each matched word, and "brown" between them stays bare. The literal is
  // split before "fox" because the f would otherwise be read as part of the hexadecimal escape.
  EXPECT_NE(result.hits[0].excerpt.find("\x02quick\x03 brown \x02"
                                        "fox\x03"),
            std::string::npos)
      << result.hits[0].excerpt;

  // A long body: the excerpt is cut, marked with "...", and stays short.
  std::string body = "start";
  // About 14000 bytes of filler, with the needle at the far end of page 9 and at the very start of
  // page 10, so the cut falls on different sides.
  for (int i = 0; i < 2000; ++i) body += " filler";
  fulltext_add_page(index.file, page(9, 1, "Long", body + " needle"));
  fulltext_add_page(index.file, page(10, 1, "Early", "needle " + body));
  result = fulltext_search(index.file, {{word("needle")}, {}}, 0, 10);
  ASSERT_EQ(result.total, 2u);
  for (const fulltext_hit& hit : result.hits) {
    SCOPED_TRACE(hit.title);
    EXPECT_LT(hit.excerpt.size(), 400u);
    EXPECT_NE(hit.excerpt.find("..."), std::string::npos);
  }
  // The rank of the two pages is not what is tested, so the early one is picked by its number.
  const fulltext_hit& early = result.hits[0].page_number == 10 ? result.hits[0] : result.hits[1];
  // Nothing precedes the needle, so the excerpt opens with the marked word itself and its "..."
  // can only come later.
  EXPECT_EQ(early.excerpt.rfind("\x02needle\x03", 0), 0u) << early.excerpt;
}

TEST(Fulltext, EntriesAreReplacedAndRemoved) {
  temp_fulltext index;
  add_sample_pages(index.file);
  auto found = [&](const char* text) { return pages_of(fulltext_search(index.file, {{word(text)}, {}}, 0, 10)); };

  // Adding a number that exists replaces the entry: "rows" stood only in the old text of page 1
  // and must no longer be found.
  fulltext_add_page(index.file, page(1, 1, "Fruit", "banana"));
  EXPECT_TRUE(found("rows").empty());
  EXPECT_EQ(found("banana"), std::vector<std::uint32_t>{1});

  fulltext_remove_page(index.file, 2);
  fulltext_remove_page(index.file, 77);  // none: nothing happens
  EXPECT_FALSE(fulltext_has_page(index.file, 2));
  EXPECT_TRUE(fulltext_has_page(index.file, 1));
  EXPECT_EQ(found("constructs"), std::vector<std::uint32_t>{});

  // The bound itself stays: above 3 removes 4 and 5 and keeps 3.
  fulltext_remove_pages_above(index.file, 3u);
  for (std::uint32_t number : {1u, 3u}) EXPECT_TRUE(fulltext_has_page(index.file, number)) << number;
  for (std::uint32_t number : {4u, 5u}) EXPECT_FALSE(fulltext_has_page(index.file, number)) << number;
  EXPECT_TRUE(found("vacuum").empty());

  // Without a bound all pages go. A bound of 0 would not do the same, as it would keep page 0.
  fulltext_remove_pages_above(index.file, std::nullopt);
  EXPECT_FALSE(fulltext_has_page(index.file, 1));
  EXPECT_FALSE(fulltext_has_page(index.file, 0));
}

// A body of filler words with a word of its own at the start (in the lead),
// one across the lead's end, and one at the end; the filler holds letters of
// two bytes, some of them at the lead's end.
std::string long_body(const std::string& tag) {
  // Each round adds 8 bytes, a space and seven for the word, so the loop ends with a size from
  // lead_bytes - 8 to lead_bytes - 1. The next word is at least 11 bytes long, so it starts no
  // later than the lead's end and runs past it. The literal is split because the e would extend
  // the hexadecimal escape.
  std::string body = "first" + tag;
  while (body.size() < lead_bytes - 8)
    body +=
        " gr\xc3\xbc\xc3\x9f"
        "e";
  body += " across" + tag + "word";
  for (int i = 0; i < 300; ++i) body += " filler" + std::to_string(i);
  return body + " last" + tag;
}

// A changed page's words leave the indexes with it: the engine takes them
// out by reading back the text stored for the page, deflated, so what it
// reads must be exactly what it indexed.
TEST(Fulltext, ChangedPagesLeaveNoWordsBehind) {
  // The directory is held here without temp_fulltext because the file has to be closed and then
  // checked while it still exists.
  temp_directory dir;
  const std::string path = dir / "QS_WWWF.DAT";
  keyed_open_mode(0);
  keyed_file* file = open_fulltext_file(path.c_str());
  auto found = [&](const std::string& text) { return pages_of(fulltext_search(file, {{word(text)}, {}}, 0, 10)); };
  for (std::uint32_t number = 1; number <= 6; ++number)
    fulltext_add_page(file,
                      page(number, 1, "Old " + std::to_string(number), long_body("old" + std::to_string(number))));
  fulltext_add_page(file, page(7, 1, "Empty", ""));
  // The replacements cover long to long, long to short, long to empty and empty to long, so both
  // stored parts are seen appearing, changing and vanishing.
  fulltext_add_page(file, page(1, 1, "New", long_body("new")));
  fulltext_add_page(file, page(2, 1, "Short", "short new text"));
  fulltext_add_page(file, page(3, 1, "Was long", ""));
  fulltext_add_page(file, page(7, 1, "Was empty", long_body("seven")));
  fulltext_remove_page(file, 4);
  // This takes out page 6 and also page 7, which was rewritten just above. Pages 1, 2, 3 and 5
  // remain.
  fulltext_remove_pages_above(file, 5u);
  // The words come from the lead, from the place where lead and rest meet and from the end of the
  // old bodies, so a fault in reading back either part would leave one of them findable.
  for (const char* gone : {"firstold1", "acrossold1word", "lastold1", "firstold2", "lastold3", "firstold4", "lastold6"})
    EXPECT_EQ(found(gone), std::vector<std::uint32_t>{}) << gone;
  EXPECT_EQ(found("firstnew"), std::vector<std::uint32_t>{1});
  EXPECT_EQ(found("lastnew"), std::vector<std::uint32_t>{1});
  EXPECT_EQ(found("short"), std::vector<std::uint32_t>{2});
  EXPECT_EQ(found("lastold5"), std::vector<std::uint32_t>{5});
  fulltext_result first = fulltext_search(file, {{word("firstnew")}, {}}, 0, 10);
  ASSERT_EQ(first.hits.size(), 1u);
  EXPECT_EQ(first.hits[0].title, "New");
  EXPECT_EQ(first.hits[0].excerpt.rfind("\x02"
                                        "firstnew\x03 gr\xc3\xbc\xc3\x9f"
                                        "e",
                                        0),
            0u)
      << first.hits[0].excerpt;
  // The close commits, so the separate connection opened by the next check sees the final state.
  close_keyed_file(file);
  expect_indexes_match_texts(path);
}

// zlib's own deflating and inflating, as earlier files were packed.
std::string zlib_packed(std::string_view text) {
  // compressBound gives the largest size the result can need. compress2 then writes the real size
  // back into size, and the string is cut to it.
  uLongf size = compressBound(text.size());
  std::string packed(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                      text.size(), 1),
            Z_OK);
  packed.resize(size);
  return packed;
}

std::string zlib_inflated(const std::string& packed, std::size_t size) {
  // One byte more than expected, so that a longer text shows.
  std::string text(size + 1, '\0');
  // length goes in as the buffer's room and comes out as the bytes written. For an expected 7 the
  // buffer has 8: a text of 8 comes back visibly too long, and a longer one makes uncompress fail.
  uLongf length = text.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()),
            Z_OK);
  text.resize(length);
  return text;
}

// The lead and the body the file's views inflate from the two stored
// streams are those indexed, whatever the body's length and wherever its
// words fall.
TEST(Fulltext, StoredBodiesReadBackAsIndexed) {
  const std::string lead_long(lead_bytes, 'a');
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"empty", ""},
      {"short", "one two"},
      {"as long as a lead", lead_long},
      {"a byte longer than a lead, one word", lead_long + "b"},
      {"a byte longer, a break at the lead's end", lead_long.substr(1) + " b"},
      {"a break just after the lead", lead_long + " b"},
      {"letters of two bytes at the cut", long_body("x")},
      {"one huge word", std::string(100000, 'w')},
  };
  // The functions belong to the connection and need no tables, so a database in memory is enough.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(register_text_functions(db), SQLITE_OK);
  // Each a pair of packed text and its length.
  using packed_pairs = std::vector<std::pair<std::string, sqlite3_int64>>;
  // Calls the SQL function with two placeholders for each pair, so two pairs give inflated(?, ?,
  // ?, ?). It returns the step's result beside the text, so the same helper serves the cases that
  // must succeed and those that must fail.
  auto inflated = [&](const packed_pairs& pairs) {
    std::string call = "SELECT inflated(";
    for (std::size_t i = 0; i < pairs.size(); ++i) call += i ? ", ?, ?" : "?, ?";
    call += ")";
    sqlite3_stmt* read = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, call.c_str(), -1, &read, nullptr), SQLITE_OK) << call;
    int index = 1;
    for (const auto& [packed, length] : pairs) {
      // SQLITE_STATIC has the engine use the bytes in place, so pairs must outlive the statement,
      // which is finalized before the lambda returns.
      sqlite3_bind_blob(read, index++, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
      sqlite3_bind_int64(read, index++, length);
    }
    int result = sqlite3_step(read);
    // The text belongs to the statement and is gone once that is finalized, so it is copied first.
    // Length comes from the byte count, not from a terminating zero.
    std::string text = result == SQLITE_ROW ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)),
                                                          static_cast<std::size_t>(sqlite3_column_bytes(read, 0)))
                                            : "";
    sqlite3_finalize(read);
    return std::make_pair(result, text);
  };
  auto length_of = [](std::string_view text) { return static_cast<sqlite3_int64>(text.size()); };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    // lead_of must return a beginning of the body no longer than lead_bytes; what is left over
    // becomes rest. Either may be empty.
    std::string_view lead = lead_of(body);
    EXPECT_EQ(body.rfind(lead, 0), 0u);
    EXPECT_LE(lead.size(), lead_bytes);
    std::string rest = body.substr(lead.size());
    const std::pair<std::string, sqlite3_int64> packed_lead{packed_text(lead), length_of(lead)};
    EXPECT_EQ(inflated({packed_lead}), std::make_pair(SQLITE_ROW, std::string(lead)));
    // Two streams must join without a seam, giving back the body byte for byte.
    EXPECT_EQ(inflated({packed_lead, {packed_text(rest), length_of(rest)}}), std::make_pair(SQLITE_ROW, body));
    // The streams are zlib's format both ways: texts packed by zlib read
    // back, and what is packed now inflates with zlib.
    EXPECT_EQ(inflated({{zlib_packed(lead), length_of(lead)}, {zlib_packed(rest), length_of(rest)}}),
              std::make_pair(SQLITE_ROW, body));
    EXPECT_EQ(zlib_inflated(packed_text(lead), lead.size()), lead);
    EXPECT_EQ(zlib_inflated(packed_text(rest), rest.size()), rest);
  }
  // One word that passes the limit is not cut in two: the lead is empty and all of the word goes
  // to the rest. With a space right after lead_bytes the word fits, and the lead is full.
  EXPECT_EQ(lead_of(lead_long + "b"), "");
  EXPECT_EQ(lead_of(lead_long + " b"), lead_long);

  // A packed text that does not give its length, or arguments that are not
  // pairs of text and length, fail the statement, in either place.
  const std::string text = long_body("y");
  const std::string packed = packed_text(text);
  const auto length = static_cast<sqlite3_int64>(text.size());
  const std::pair<std::string, sqlite3_int64> sound{packed, length};
  // A new limit of -1 changes nothing and returns the one in force.
  const std::int64_t longest = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
  // The stated length must be met exactly, one more or one less being refused. An empty stream
  // fails even with length 0, whereas the packed form of an empty text passed above. The oversized
  // lengths must be refused before they are used as sizes.
  for (const auto& [name, damaged] : std::vector<std::pair<const char*, std::pair<std::string, sqlite3_int64>>>{
           {"longer than its text", {packed, length + 1}},
           {"shorter than its text", {packed, length - 1}},
           {"stream cut short", {packed.substr(0, packed.size() / 2), length}},
           {"not deflated", {"not deflated", 5}},
           {"empty", {"", 0}},
           {"negative length", {packed, -1}},
           {"longer than any text", {packed, longest + 1}}}) {
    SCOPED_TRACE(name);
    // Each damaged pair is tried alone, after a sound one and before a sound one, so a good stream
    // must not hide a bad neighbour.
    EXPECT_EQ(inflated({damaged}).first, SQLITE_CORRUPT);
    EXPECT_EQ(inflated({sound, damaged}).first, SQLITE_CORRUPT);
    EXPECT_EQ(inflated({damaged, sound}).first, SQLITE_CORRUPT);
  }
  // Two lengths each within the limit, together past it.
  EXPECT_EQ(inflated({{packed, longest - 1}, {packed, longest - 1}}).first, SQLITE_CORRUPT);
  // Three arguments prepare without error, so the odd count is refused when the function runs. The
  // third stays unbound and is therefore NULL.
  sqlite3_stmt* odd = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT inflated(?1, ?2, ?3)", -1, &odd, nullptr), SQLITE_OK);
  sqlite3_bind_blob(odd, 1, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
  sqlite3_bind_int64(odd, 2, length);
  EXPECT_EQ(sqlite3_step(odd), SQLITE_CORRUPT);
  sqlite3_finalize(odd);
  sqlite3_close(db);
}

TEST(Fulltext, ReaderSeesTheWritersCommits) {
  temp_directory dir;
  std::string path = dir / "QS_WWWF.DAT";
  // The reader is opened first, in read-only mode, and stays open during the whole test.
  keyed_open_mode(-2);
  keyed_file* reader = open_fulltext_file(path.c_str());  // missing: created empty
  EXPECT_EQ(fulltext_search(reader, {{word("select")}, {}}, 0, 10).total, 0u);

  // The change of mode applies to the writer's open that follows; the reader keeps working as it
  // was opened.
  keyed_open_mode(0);
  keyed_file* writer = open_fulltext_file(path.c_str());
  add_sample_pages(writer);
  // The writer's pages are not committed yet, so the reader must not see them.
  EXPECT_FALSE(fulltext_has_page(reader, 1));
  close_keyed_file(writer);  // commits
  // The same reader, never reopened, finds the pages once the writer has closed.
  EXPECT_TRUE(fulltext_has_page(reader, 1));
  EXPECT_EQ(fulltext_search(reader, {{word("select")}, {}}, 0, 10).total, 2u);
  close_keyed_file(reader);
}

// The pages a run's removals free are given back at the writer's close; the
// entries left, moved within the file, are found as before.
TEST(Fulltext, CloseGivesBackThePagesARunFreed) {
  temp_directory dir;
  const std::string path = dir / "QS_WWWF.DAT";
  auto pragma = [&](const char* name) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    int value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  };
  auto file_bytes = [&] { return std::filesystem::file_size(path); };
  keyed_open_mode(0);
  keyed_file* file = open_fulltext_file(path.c_str());
  for (std::uint32_t number = 1; number <= 40; ++number)
    fulltext_add_page(file, page(number, 1, "Page", long_body(std::to_string(number))));
  // Closing here puts all 40 entries in the file, so the removals of the next run free space that
  // it already occupies.
  close_keyed_file(file);

  file = open_fulltext_file(path.c_str());
  // Pages 31 to 40 go here and 1 to 20 in the loop, which leaves the ten pages 21 to 30.
  fulltext_remove_pages_above(file, 30u);
  for (std::uint32_t number = 1; number <= 20; ++number) fulltext_remove_page(file, number);
  close_keyed_file(file);
  EXPECT_EQ(pragma("freelist_count"), 0);
  // An empty free list shows that no unused pages are kept, and the size on disk shows that the
  // file itself was shortened to the pages it counts.
  EXPECT_EQ(file_bytes(), std::uintmax_t(pragma("page_count")) * std::uintmax_t(pragma("page_size")));
  file = open_fulltext_file(path.c_str());
  // "filler1" is in every long body, and the limit of 20 is above the ten expected, so a page
  // wrongly left behind would show.
  std::vector<std::uint32_t> left = pages_of(fulltext_search(file, {{word("filler1")}, {}}, 0, 20));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::uint32_t>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
  close_keyed_file(file);
  expect_indexes_match_texts(path);
}

// Every query text a visitor may type reaches the engine as plain words.
TEST(Fulltext, SyntaxCharactersNeverFail) {
  temp_fulltext index;
  add_sample_pages(index.file);
  // A stored word of 100000 bytes, to be searched for at the end of the test.
  fulltext_add_page(index.file, page(6, 1, "Huge word", std::string(100000, 'w') + " tail"));
  // Operators, column filters and quotes of the engine's query language, then odd bytes: a zero
  // byte, whose string needs its length given because a plain literal would end there, bytes that
  // are not valid UTF-8, a dash without letters, and nothing at all.
  std::vector<std::string> texts = {"NEAR",
                                    "NEAR(",
                                    "AND",
                                    "OR",
                                    "NOT",
                                    ":",
                                    "*",
                                    "^",
                                    "(",
                                    ")",
                                    "\"",
                                    "\"\"",
                                    "\"select",
                                    "select\"",
                                    "title:",
                                    "title:select",
                                    "{title}",
                                    "NEAR(a b, 2)",
                                    "-",
                                    "+",
                                    "a*b",
                                    std::string(10240, 'z'),
                                    std::string("\0sel", 4),
                                    "\xff\xfe",
                                    "\xe2\x80\x94",
                                    ""};
  std::string punctuation;
  // The loop stops below 0x7f, the highest value of a signed char, so c cannot overflow. It
  // collects 32 characters, which give 32 single texts and 32 * 32 = 1024 pairs.
  for (char c = 0x21; c < 0x7f; ++c)
    if (!std::isalnum(static_cast<unsigned char>(c))) punctuation += c;
  for (char a : punctuation) {
    texts.push_back(std::string(1, a));
    // The braces make a string of the two characters. With parentheses a would be taken as a count
    // of copies of b.
    for (char b : punctuation) texts.push_back(std::string{a, b});
  }
  for (const std::string& text : texts) {
    // Each text is tried as a word, as a prefix and as the first part of a phrase, and each of
    // these alone, beside a normal word with a site filter, and excluded. The results are not
    // looked at: an engine failure would end the program, so returning at all is the test.
    for (fulltext_term term : {word(text), prefix(text), phrase({text, "select"})}) {
      fulltext_search(index.file, {{term}, {}}, 0, 10);
      fulltext_search(index.file, {{word("select"), term}, 1u}, 0, 10);
      term.excluded = true;
      fulltext_search(index.file, {{word("select"), term}, {}}, 0, 10);
    }
  }
  // Words that are syntax elsewhere are plain words here.
  EXPECT_EQ(fulltext_search(index.file, {{word("select"), word("OR"), word("zebra")}, {}}, 0, 10).total, 0u);
  // A query word as long as the stored one still finds page 6 and nothing else.
  EXPECT_EQ(fulltext_search(index.file, {{word(std::string(100000, 'w'))}, {}}, 0, 10).total, 1u);
}

}  // namespace
