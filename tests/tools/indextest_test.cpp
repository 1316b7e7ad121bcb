// The index tester against an index the indexer built from a small tree.
#include <cstdlib>
#include <map>
#include <string>

#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "tests/tools/tool_process.h"

namespace {

// Pages are walked in name order, so their keywords enter KeyDat in the
// order A.HTM, B.HTM, GOODS\INDEX.HTM, GOODS\MORE\DEEP.HTM.
void build_index() {
  write_file("web/a.htm", "<html><head><title>Our Products</title></head><body>widget widgetry gizmo</body></html>");
  write_file("web/b.htm", "<html><head><title>B Page</title></head><body>Widgets WIDGET</body></html>");
  write_file("web/goods/index.htm",
             "<html><head><title>Goods\\Stock</title></head><body>WIDGET widgetmaker widgetry</body></html>");
  write_file("web/goods/more/deep.htm", "<html><body>widgets</body></html>");
  write_file("QS_WWW.MSG",
             "A {a} S a\r\n\r\nB {b} S b\r\n\r\nACCEL {NO} B x\r\n\r\nDIR {.} S x\r\n\r\n"
             "MINWORD {3} N 2 30 x\r\n\r\nMAXTIME {60} N 5 360 x\r\n\r\nEXT {HTM} T x\r\n\r\n"
             "STOP { THE} T x\r\n\r\nFILES {} T x\r\n\r\nDIRS {} T x\r\n\r\n");
  ASSERT_EQ(run_tool("msgcomp", {"QS_WWW.MSG"}).exit_code, 0);
  ASSERT_EQ(run_tool("indexer", {"W:\\WEB", "Example.com", "W"}).exit_code, 0);
  ASSERT_TRUE(exists("QS_WWWK.DAT"));
}

std::string hit(const std::string& title, const std::string& url) {
  return "Title: " + title + "\r\n  URL: " + url + "\r\n";
}

const std::string page_a = hit("our products", "example.com/a.htm");
const std::string page_b = hit("b page", "example.com/b.htm");
const std::string goods = hit("goods/stock", "example.com/goods/index.htm");
const std::string deep = hit("example.com/goods/more/deep.htm", "example.com/goods/more/deep.htm");
const std::string exact_heading = "\r\nExact Matches\r\n";
const std::string prefix_heading = "\r\nStart With...\r\n";

class Indextest : public ToolDir {
 protected:
  void SetUp() override {
    ToolDir::SetUp();
    setenv("DOS_DRIVES", ("W=" + dir_.string()).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DOS_DRIVES");
    ToolDir::TearDown();
  }
};

// The index files, by name, with their bytes (the record manager's own
// companions of a file that is open are not the index).
std::map<std::string, std::string> index_files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().extension() == ".DAT") files[entry.path().filename().string()] = read_whole(entry.path().string());
  return files;
}

TEST_F(Indextest, ResultFileListsExactThenPrefixHits) {
  build_index();
  const auto index_before = index_files();
  ASSERT_EQ(index_before.size(), 3u);
  struct row {
    const char* word;
    std::string result;
  };
  // "widget": exact hits in insertion order; then the longer words in key
  // order (widgetmake < widgetry < widgets), a page once per keyword.
  const std::string widget =
      exact_heading + page_a + page_b + goods + prefix_heading + goods + page_a + goods + page_b + deep;
  const row rows[] = {
      {"widget", widget},
      {"WIDGET", widget},
      {"Widget", widget},
      {"widgets", exact_heading + page_b + deep + prefix_heading},
      {"zebra", exact_heading + prefix_heading},
      // Longer than a keyword: even the stored first ten characters are no hit.
      {"widgetmaker", exact_heading + prefix_heading},
      {"widgetmake", exact_heading + goods + prefix_heading},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    tool_result run = run_tool("indextest", {r.word});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(read_whole("RESULT.TXT"), r.result);
    EXPECT_NE(run.output.find("Crawlmar Tester V1.00"), std::string::npos);
    EXPECT_NE(run.output.find("\nPress any key\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nSearch Result Written to RESULT.TXT\n"), std::string::npos);
  }
  // The tester only reads the index.
  EXPECT_EQ(index_files(), index_before);
}

// A keyword record whose page record is gone gives no entry and the pass
// goes on.
TEST_F(Indextest, KeywordOfAMissingPageIsSkipped) {
  build_index();
  keyed_open_mode(0);
  keyed_file* pages = open_keyed_file("QS_WWWP.DAT", pagedat::size);
  PageDat page{};
  bool found = query_key(nullptr, pagedat::key_page, key_query::first);
  while (found) {
    ASSERT_TRUE(read_at_position(page.data(), record_position(), pagedat::key_page));
    if (get_text(page.data(), pagedat::file_name, pagedat::text_width) == "\\B.HTM") {
      delete_record();
      break;
    }
    found = query_step();
  }
  close_keyed_file(pages);
  ASSERT_TRUE(found);

  ASSERT_EQ(run_tool("indextest", {"widget"}).exit_code, 0);
  EXPECT_EQ(read_whole("RESULT.TXT"), exact_heading + page_a + goods + prefix_heading + goods + page_a + goods + deep);
}

TEST_F(Indextest, WrongArgumentCountShowsUsageAndTouchesNothing) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"two", "words"}}) {
    tool_result run = run_tool("indextest", args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.output.find("\nUsage:\n          indextest <keyword>\n"
                              "Example:\n          indextest Worldgroup\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
  }
}

TEST_F(Indextest, ResultFileThatCannotBeMadeStillShowsHits) {
  build_index();
  std::filesystem::create_directory("RESULT.TXT");
  tool_result run = run_tool("indextest", {"gizmo"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Title: our products\n  URL: example.com/a.htm\n"), std::string::npos);
  EXPECT_NE(run.output.find("\nSearch Result Written to RESULT.TXT\n"), std::string::npos);
}

TEST_F(Indextest, MissingIndexIsFatal) {
  tool_result run = run_tool("indextest", {"widget"});
  EXPECT_EQ(run.exit_code, 90);
  EXPECT_NE(read_whole("CATASTRO.TXT").find("QS_WWWK.DAT"), std::string::npos);
  EXPECT_FALSE(exists("QS_WWWK.DAT"));
  EXPECT_FALSE(exists("RESULT.TXT"));
}

}  // namespace
