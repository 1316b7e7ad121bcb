// The module in a fresh host directory over an index written record by
// record, with templates that show each hit as "[number:link]", and
// requests handed straight to the request hook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/module/core_host.h"

// A text-variable reference as option texts store it.
std::string ref(const std::string& name);

struct indexed_page {
  std::string site;       // site_url, e.g. "www.example.com/docs"
  std::string file_name;  // e.g. "\\A.HTM"
  std::vector<std::string> words;
  std::string title = "a page";
  std::uint32_t size = 0;  // file_size
  std::uint16_t date = 0;  // file_date, packed DOS date
};

// What the client got: the whole reply and its body (after the head).
struct search_reply {
  bool handled = false;
  std::string bytes;
  std::string body;
  std::vector<std::string> hits;  // "number:link" in page order
  std::string next_link;          // the WWWNEXT link, "" when the page has none
  bool home = false;              // the WWWHOME text is on the page
};

class SearchHost : public CoreHost {
 protected:
  // Writes the index: pages numbered from 0 in the order given, sites
  // numbered from 1 in order of first appearance, each page's words in
  // order. REQUIRES: the module is not running.
  void write_index(const std::vector<indexed_page>& pages);
  // Adds the templates below to `changes` and starts host and module.
  void start_search(option_values changes = {});
  search_reply get(const std::string& url, int protocol = 100);

  // Set 1 templates; a test may change them before start_search.
  static option_values search_templates(int set = 0);
};
