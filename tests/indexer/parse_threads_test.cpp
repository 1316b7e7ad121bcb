// Runs with the parse on worker threads store exactly what the writer alone
// stores: every record of every index file at the same position, the same
// full-text entries, the same log, summary and output, on a first run and on
// a run after pages were changed, added, removed and left alone.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "index/fulltext.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "indexer_fixture.h"

namespace fs = std::filesystem;

namespace {

// One index file's records in the order of their positions, each with its
// position: positions are never reused, so this is also the order of inserts.
using record_list = std::vector<std::pair<std::uint32_t, std::string>>;

record_list record_stream(const fs::path& path, int record_length, int key) {
  record_list records;
  keyed_file* file = open_keyed_file(path.c_str(), record_length);
  std::string record(static_cast<std::size_t>(record_length), '\0');
  if (query_key(nullptr, key, key_query::first)) {
    do {
      read_at_position(record.data(), record_position(), key);
      records.emplace_back(record_position(), record);
    } while (query_step());
  }
  close_keyed_file(file);
  std::sort(records.begin(), records.end());
  return records;
}

// The full-text file as searches see it: which pages have an entry, and what
// searches for words of the tree find (pages in order, titles, excerpts).
std::vector<std::string> fulltext_answers(const fs::path& fulltext, const record_list& pages) {
  std::vector<std::string> answers;
  if (!fs::exists(fulltext)) return answers;
  keyed_file* file = open_fulltext_file(fulltext.c_str());
  for (const auto& [position, record] : pages) {
    std::uint32_t number = get_u32(reinterpret_cast<const std::uint8_t*>(record.data()), pagedat::page_number);
    answers.push_back(std::to_string(number) + (fulltext_has_page(file, number) ? " kept" : " missing"));
  }
  for (const char* word : {"common", "w1", "w77", "cafe", "internationally", "second", "naive", "resume", "page",
                           "rewritten", "fresh", "site", "hidden"}) {
    fulltext_query query;
    query.terms.push_back({{word}, false, false});
    fulltext_result result = fulltext_search(file, query, 0, 1000);
    std::string answer = std::string(word) + ": " + std::to_string(result.total);
    for (const fulltext_hit& hit : result.hits)
      answer += " | " + std::to_string(hit.page_number) + " " + hit.title + " " + hit.excerpt;
    answers.push_back(answer);
  }
  close_keyed_file(file);
  return answers;
}

// Everything a run leaves and says, the run's seconds left out.
struct run_record {
  record_list keywords, pages, sites;
  std::vector<std::string> fulltext;
  std::vector<std::string> log;
  std::string summary, output;
  bool operator==(const run_record&) const = default;
};

std::string without_seconds(std::string text) {
  for (std::size_t at = text.find("keywords, "); at != std::string::npos; at = text.find("keywords, ", at)) {
    at += 10;
    std::size_t end = text.find(" seconds", at);
    if (end != std::string::npos) text.erase(at, end - at);
  }
  return text;
}

class ParseThreads : public IndexerFixture {
 protected:
  void TearDown() override {
    unsetenv("QS_INDEX_THREADS");
    IndexerFixture::TearDown();
  }

  run_record run_with(const char* threads, const std::string& data) {
    setenv("QS_INDEX_THREADS", threads, 1);
    indexer_output output = run();
    fs::path directory = root / data;
    run_record record;
    record.keywords = record_stream(directory / "QS_WWWK.DAT", keydat::size, keydat::key_page);
    record.pages = record_stream(directory / "QS_WWWP.DAT", pagedat::size, pagedat::key_page);
    record.sites = record_stream(directory / "QS_WWWD.DAT", domaindat::size, domaindat::key_number);
    record.fulltext = fulltext_answers(directory / "QS_WWWF.DAT", record.pages);
    record.log = output.log;
    record.summary = without_seconds(output.summary);
    record.output = without_seconds(output.stdout_text);
    return record;
  }

  // Both runs into indexes of their own over the same tree: the writer alone
  // into \ONE, four threads into \FOUR.
  void expect_same_runs(std::map<int, std::string> options, const std::string& what) {
    SCOPED_TRACE(what);
    options[4] = "C:\\ONE\\";
    write_options(options);
    run_record alone = run_with("1", "ONE");
    options[4] = "C:\\FOUR\\";
    write_options(options);
    run_record threaded = run_with("4", "FOUR");
    EXPECT_FALSE(alone.keywords.empty());
    EXPECT_NE(std::find(alone.log.begin(), alone.log.end(), "All Done"), alone.log.end());
    EXPECT_EQ(alone.keywords, threaded.keywords);
    EXPECT_EQ(alone.pages, threaded.pages);
    EXPECT_EQ(alone.sites, threaded.sites);
    EXPECT_EQ(alone.fulltext, threaded.fulltext);
    EXPECT_EQ(alone.log, threaded.log);
    EXPECT_EQ(alone.summary, threaded.summary);
    EXPECT_EQ(alone.output, threaded.output);
  }

  // Many pages over several sites, so that the workers run well ahead of
  // the writer: shared and repeated words, titles in several chunks,
  // entities, a page larger than a chunk, a marked page, an unreadable one,
  // one in Windows-1252 and one with a path too long to store.
  void write_tree() {
    for (int page = 0; page < 90; ++page) {
      std::string text = "<title>Page " + std::to_string(page) + "</title>";
      for (int word = 0; word < 200; ++word) text += " w" + std::to_string((page * 7 + word * 13) % 500);
      write("web/site" + std::to_string(page % 3) + "/p" + std::to_string(page) + ".htm", text + " common ");
    }
    std::string large = "<title>First</title>";
    while (large.size() < 40000) large += " caf&eacute; Internationalisation internationally words ";
    write("web/large.htm", large + "<TITLE>Second title</TITLE> end ");
    write("web/marked.htm", "<!-- nosearch> hidden words ");
    write("web/latin.htm", "<title>Caf\xe9</title> na\xefve r\xe9sum\xe9 ");
    write("web/unreadable.htm", "secret ");
    write("web/sub/" + std::string(115, 'f') + ".htm", "too long to store ");
    // Everyone may use the tree, except for reading unreadable.htm.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    chmod(root.c_str(), 0777);
    chmod((root / "web/unreadable.htm").c_str(), 0);
    as_nobody = true;
  }

  // Changed, added, removed and unchanged pages for a second run.
  void change_tree() {
    for (int page = 0; page < 90; page += 4) {
      std::string path = "web/site" + std::to_string(page % 3) + "/p" + std::to_string(page) + ".htm";
      write(path, "rewritten words common ");
      stamp(path, page);
    }
    remove("web/site1/p1.htm");
    remove("web/site2/p5.htm");
    write("web/site0/added.htm", "<title>Added</title> fresh common ");
    write("web/newsite/n.htm", "new site ");
  }
};

TEST_F(ParseThreads, KeywordIndexAsTheWriterAloneStoresIt) {
  write_tree();
  expect_same_runs({}, "first run");
  change_tree();
  expect_same_runs({}, "after changes");
}

TEST_F(ParseThreads, FullTextFileAsTheWriterAloneStoresIt) {
  write_tree();
  expect_same_runs({{122, "YES"}}, "first run");
  change_tree();
  expect_same_runs({{122, "YES"}}, "after changes");
}

// A tree of one directory has no listing thread: the read-ahead starts at
// the first page stored, listed by the walk itself. The tree gaining a
// directory brings the thread back, losing it takes it away again. Each run
// finds what changed since the one before.
TEST_F(ParseThreads, TreeOfOneDirectoryAsTheWriterAloneStoresIt) {
  for (int page = 0; page < 40; ++page)
    write("web/p" + std::to_string(page) + ".htm",
          "<title>Flat " + std::to_string(page) + "</title> w" + std::to_string(page) + " common ");
  write("web/notes.txt", "not indexed ");
  expect_same_runs({}, "first run");

  write("web/p3.htm", "rewritten words common ");
  stamp("web/p3.htm", 3);
  stamp("web/p7.htm", 7);  // touched only
  remove("web/p11.htm");
  write("web/p20a.htm", "<title>Added</title> fresh common ");
  expect_same_runs({}, "pages touched, changed, added and removed");

  write("web/sub/s.htm", "<title>Below</title> site page ");
  write("web/p30.htm", "rewritten again common ");
  expect_same_runs({}, "a directory added");

  fs::remove_all(root / "web/sub");
  remove("web/p31.htm");
  expect_same_runs({}, "the directory removed");
}

// A page larger than the workers' window is parsed by the writer between
// pages the workers parsed.
TEST_F(ParseThreads, PageTooLargeForTheWorkersAsTheWriterAloneStoresIt) {
  for (int page = 0; page < 20; ++page) write("web/p" + std::to_string(page) + ".htm", "before words ");
  // Mostly inside one tag, so it costs little to scan.
  write("web/p10a.htm", "<title>Huge</title> start <" + std::string(9 << 20, 'x') + "> finish words ");
  expect_same_runs({}, "large page");
}

}  // namespace
