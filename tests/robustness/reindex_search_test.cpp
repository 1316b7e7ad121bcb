// Searches over HTTP while the indexer rebuilds the index under the running
// host: every reply is a whole page and every hit a page that holds the word,
// from an empty index and again when changed pages are indexed anew.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <map>
#include <random>
#include <set>

#include "tests/robustness/running_site.h"

namespace {

constexpr int page_count = 400;
constexpr int word_count = 30;
const std::string fresh_word = "zqfresh";

// Five letters each, so that no word begins another and a hit for one
// can only be a page that holds it.
std::string word(int i) { return std::string("zq") + char('a' + i / 26) + char('a' + i % 26) + "w"; }

std::string page_name(int k) {
  return k % 10 == 0 ? "top" + std::to_string(k) + ".htm"
                     : "d" + std::to_string(k % 4) + "/p" + std::to_string(k) + ".htm";
}

std::map<int, std::string> make_pages() {
  std::mt19937 random(20261222);
  const char* filler = "harbor lights modem club meeting minutes files ";
  std::map<int, std::string> pages;
  for (int k = 0; k < page_count; ++k) {
    std::string html = "<HTML><HEAD><TITLE>Page " + std::to_string(k) + "</TITLE></HEAD><BODY>\n";
    for (int w = 0; w < word_count; ++w) {
      if (random() % 5 != 0) continue;
      std::string text = word(w);
      if (random() % 2)
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      html += "<P>" + std::string(filler) + text + " " + filler + "</P>\n";
    }
    html += "</BODY></HTML>\n";
    pages[k] = html;
  }
  return pages;
}

class SearchDuringIndexing : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!host.start(error)) FAIL() << error;
    // Index the empty site once, so that the index holds nothing.
    clear_site(host);
    ASSERT_EQ(run_indexer(host.drive_c), 0);
    const http_reply empty = http_get(host.port, search_url("modem"));
    ASSERT_EQ(result_page_fault(empty), "");
    ASSERT_EQ(hit_links(empty.body).size(), 0u);
  }
  void TearDown() override { host.stop(); }

  // One search and, now and then, the next page it offers; every hit is
  // checked against the files. Returns false once faults were reported.
  bool check_search(const std::string& keyword, bool follow_next) {
    std::string target = search_url(keyword);
    for (int page = 0; page < (follow_next ? 2 : 1) && !target.empty(); ++page) {
      const http_reply reply = http_get(host.port, target);
      ++requests;
      const std::string fault = result_page_fault(reply);
      if (!fault.empty()) return report(target + ": " + fault);
      std::set<std::string> listed;
      for (const std::string& link : hit_links(reply.body)) {
        ++hits;
        if (!listed.insert(link).second) return report(target + ": " + link + " listed twice");
        const std::filesystem::path file = file_of_link(host, link);
        if (file.empty() || !file_has_word_beginning(file, keyword))
          return report(target + ": " + link + " does not hold " + keyword);
      }
      target = next_link(reply.body);
    }
    return true;
  }

  bool report(const std::string& fault) {
    ADD_FAILURE() << fault;
    return ++faults < 5;
  }

  // Searches in a loop, round the words, until the indexer ends.
  void search_while_indexing(const std::vector<std::string>& words) {
    const pid_t indexer = start_indexer(host.drive_c);
    ASSERT_GT(indexer, 0);
    int status = 0;
    for (std::size_t n = 0; waitpid(indexer, &status, WNOHANG) == 0; ++n) {
      if (!check_search(words[n % words.size()], n % 3 == 0)) {
        kill(indexer, SIGKILL);
        waitpid(indexer, &status, 0);
        return;
      }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "indexer status " << status;
  }

  // All result pages of a search, followed through their next-page links.
  std::set<std::string> all_hits(const std::string& keyword) {
    std::set<std::string> found;
    for (std::string target = search_url(keyword); !target.empty();) {
      const http_reply reply = http_get(host.port, target);
      EXPECT_EQ(result_page_fault(reply), "") << target;
      for (const std::string& link : hit_links(reply.body)) found.insert(link);
      target = next_link(reply.body);
    }
    return found;
  }

  std::set<std::string> pages_holding(const std::map<int, std::string>& pages, const std::string& keyword) {
    std::set<std::string> links;
    for (const auto& [k, html] : pages)
      if (file_has_word_beginning(site_directory(host) / page_name(k), keyword))
        links.insert("http://www.example.com/" + page_name(k));
    return links;
  }

  site_host host;
  int requests = 0, hits = 0, faults = 0;
};

TEST_F(SearchDuringIndexing, FullIndexThenChangedPagesNeverGiveAFailedReplyOrAWrongHit) {
  std::map<int, std::string> pages = make_pages();
  for (const auto& [k, html] : pages) write_page(host, page_name(k), html);
  std::vector<std::string> words;
  for (int w = 0; w < word_count; ++w) words.push_back(word(w));

  search_while_indexing(words);
  ASSERT_EQ(faults, 0);
  for (const std::string& w : words) EXPECT_EQ(all_hits(w), pages_holding(pages, w)) << w;

  // Every third page changes (a word more) and a few pages are new: each is
  // removed and indexed again under a new number while searches go on.
  for (int k = 0; k < page_count; k += 3) pages[k] += "<P>" + fresh_word + "</P>\n";
  for (int k = page_count; k < page_count + 20; ++k)
    pages[k] = "<P>" + word(k % word_count) + " " + fresh_word + "</P>\n";
  for (const auto& [k, html] : pages)
    if (k % 3 == 0 || k >= page_count) write_page(host, page_name(k), html);
  words.push_back(fresh_word);

  search_while_indexing(words);
  ASSERT_EQ(faults, 0);
  for (const std::string& w : words) EXPECT_EQ(all_hits(w), pages_holding(pages, w)) << w;
  EXPECT_EQ(all_hits(fresh_word).size(), static_cast<std::size_t>((page_count + 2) / 3 + 20));
  RecordProperty("requests", requests);
  RecordProperty("hits", hits);
}

}  // namespace
