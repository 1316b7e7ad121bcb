// The module with RANKED YES over a small index: the keyword files written
// record by record as for the keyword search, and beside them the
// full-text file with each page's text. The templates show every value of
// a hit line and of the page in a form the tests read back.
#pragma once

#include <string>
#include <vector>

#include "tests/module/search_host.h"

struct ranked_page {
  indexed_page page;  // site, file name, title (as PageDat holds them), size, date
  std::string text;   // the body the full-text file holds; the title is page.title
};

// One ranked hit line as the templates below write it.
struct ranked_line {
  std::string rank, number, link, title, excerpt, size, date;
};

struct ranked_reply {
  int status = 0;  // from the status line of the head; 0 when it has none
  std::string head;
  std::string body;
  std::string header;  // the <hdr ...> line, "" when the page has none
  std::vector<ranked_line> lines;
  std::string footer;  // the <ftr ...> line
  std::string nope;    // the <nope ...> line
  bool next = false;   // WWWNEXT written
  bool home = false;   // WWWHOME written
};

class RankedHost : public SearchHost {
 protected:
  // Pages numbered from 0 in the order given. REQUIRES: module not running.
  void write_ranked_index(const std::vector<ranked_page>& pages);
  // Starts the module with RANKED YES (or `ranked`), the templates below in
  // sets 1 and 2 (set 2 marks its header "set2"), MAXHITS 5 in set 1.
  void start_ranked(option_values changes = {}, const std::string& ranked = "YES");
  ranked_reply ranked_get(const std::string& url, int protocol = 100);

  static option_values ranked_templates(int set);
};
