// The selections of a search, recorded call by call: which keyed or option
// file each select makes current, which one each reselect gives up, and the
// moment the page is handed to the web server. The host's select, reselect
// and the cut of the page file that starts the serving are wrapped at link
// time (see CMakeLists.txt), so every call of the module is seen and still
// done.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/options.h"
#include "index/keyed_file.h"
#include "module/state.h"
#include "tests/module/ranked_host.h"

namespace {

std::string calls;
bool recording = false;
// The recorder's own view of the nesting: keyed and option files nest each
// on their own, so each has its stack of the names selected.
std::vector<std::string> keyed_selected, options_selected;

const char* keyed_letter(keyed_file* file) {
  if (file == nullptr) return "none";
  if (file == qs::keyword_file) return "K";
  if (file == qs::page_file) return "P";
  if (file == qs::domain_file) return "D";
  if (file == qs::search_state_file) return "S";
  if (file == qs::fulltext_file) return "F";
  return "other";
}

void note(const std::string& call) {
  if (!recording) return;
  if (!calls.empty()) calls += ' ';
  calls += call;
}

void note_select(std::vector<std::string>& selected, const std::string& name) {
  if (recording) selected.push_back(name);
  note("select " + name);
}

void note_reselect(std::vector<std::string>& selected) {
  if (!recording) return;
  note("reselect " + (selected.empty() ? std::string("?") : selected.back()));
  if (!selected.empty()) selected.pop_back();
}

}  // namespace

extern "C" {
void __real__Z17select_keyed_fileP10keyed_file(keyed_file* file);
void __real__Z19reselect_keyed_filev();
void __real__Z18select_option_fileP11option_file(option_file* file);
void __real__Z20reselect_option_filev();
bool __real__Z13end_file_hereP8_IO_FILE(std::FILE* stream);

void __wrap__Z17select_keyed_fileP10keyed_file(keyed_file* file) {
  note_select(keyed_selected, keyed_letter(file));
  __real__Z17select_keyed_fileP10keyed_file(file);
}

void __wrap__Z19reselect_keyed_filev() {
  note_reselect(keyed_selected);
  __real__Z19reselect_keyed_filev();
}

void __wrap__Z18select_option_fileP11option_file(option_file* file) {
  note_select(options_selected, file == qs::module_options ? "O" : "other O");
  __real__Z18select_option_fileP11option_file(file);
}

void __wrap__Z20reselect_option_filev() {
  note_reselect(options_selected);
  __real__Z20reselect_option_filev();
}

// The page file is cut at its end just before it is served.
bool __wrap__Z13end_file_hereP8_IO_FILE(std::FILE* stream) {
  note("serve");
  return __real__Z13end_file_hereP8_IO_FILE(stream);
}
}

namespace {

class SearchSelections : public RankedHost {
 protected:
  std::string recorded(const std::string& url) {
    calls.clear();
    keyed_selected.clear();
    options_selected.clear();
    recording = true;
    get(url);
    recording = false;
    return calls;
  }
};

std::string joined(std::initializer_list<std::string> pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += (all.empty() ? "" : " ") + piece;
  return all;
}

std::string repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += (all.empty() ? "" : " ") + piece;
  return all;
}

// Every keyword entry read looks its page up, whether it is listed or not.
std::string page_lookups(int entries) { return repeated("select P reselect P", entries); }

// The keyword file stays selected from the page file's creation to the end
// of the request, the option file from the first entry read to the end of
// the page: it is given up before the page is served, and serving selects it
// once more for the reply's head.
TEST_F(SearchSelections, KeywordSearchSelectsAndReselectsInItsOrder) {
  std::vector<indexed_page> pages;
  for (int i = 0; i < 6; ++i) pages.push_back({"www.example.com", "\\P" + std::to_string(i) + ".HTM", {"word"}});
  pages.push_back({"www.example.com/docs", "\\D.HTM", {"other"}});
  write_index(pages);
  start_search({{12, "5"}});
  const std::string page_end = "reselect O serve select O reselect O reselect K";
  const std::string stored = "select S reselect S";  // the search of a next page, saved or read back
  const struct {
    const char* what;
    const char* url;
    std::string calls;
  } cases[] = {
      {"a full page with a next page", "/search?KeyWord=word",
       joined({"select K select O", page_lookups(5), stored, page_end})},
      // The entry that ended the first page is read again and skipped.
      {"the next page", "/search?keyword=word&site=&index=2",
       joined({stored, "select K select O", page_lookups(2), page_end})},
      {"no entry at all", "/search?KeyWord=zzzz", joined({"select K select O", page_end})},
      // Each phase reads its first entry, here a later word of another site.
      {"a site", "/search?KeyWord=other&Site=www.example.com/docs",
       joined({"select D reselect D select K select O", page_lookups(3), page_end})},
      {"an unknown site", "/search?KeyWord=word&Site=nowhere.example", "select D reselect D select O reselect O"},
      {"a wrong keyword", "/search?KeyWord=wo", "select O reselect O"},
  };
  for (const auto& c : cases) EXPECT_EQ(recorded(c.url), c.calls) << c.what;
}

// The ranked search looks each hit's page up twice, whether it is there
// and then to read it, while the option file is selected and, like the
// keyword search, gives the option file up before serving.
TEST_F(SearchSelections, RankedSearchSelectsAndReselectsInItsOrder) {
  std::vector<ranked_page> pages;
  for (int i = 0; i < 6; ++i) {
    pages.push_back({{"www.example.com", "\\P" + std::to_string(i) + ".HTM", {}, "page"}, "paging words"});
  }
  pages.push_back({{"www.example.com/docs", "\\D.HTM", {}, "docs"}, "other words"});
  write_ranked_index(pages);
  start_ranked();
  const std::string page_end = "reselect O serve select O reselect O";
  const struct {
    const char* what;
    const char* url;
    std::string calls;
  } cases[] = {
      {"a full page", "/docs/WGScoutex.htm?KeyWord=paging", joined({"select O", page_lookups(2 * 5), page_end})},
      {"a next page", "/docs/WGScoutex.htm?KeyWord=paging&Start=5",
       joined({"select O", page_lookups(2 * 1), page_end})},
      {"no hits", "/docs/WGScoutex.htm?KeyWord=nothing", joined({"select O", page_end})},
      {"a site", "/docs/WGScoutex.htm?KeyWord=words&Site=www.example.com/docs",
       joined({"select D reselect D select O", page_lookups(2 * 1), page_end})},
      {"an unknown site", "/docs/WGScoutex.htm?KeyWord=paging&Site=nowhere.example",
       "select D reselect D select O reselect O"},
  };
  for (const auto& c : cases) EXPECT_EQ(recorded(c.url), c.calls) << c.what;
}

}  // namespace
