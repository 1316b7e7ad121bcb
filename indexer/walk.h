// The depth-first walk of the web-page tree: every file that passes the
// filters goes to index_page, directory by directory, entries in the order
// the directory search gives them (sorted names), so a run is reproducible.
// With more than one parse thread (parse_threads), a second walk of the same
// tree lists the files ahead for the read-ahead, and the run's walk takes
// its directory searches instead of searching again; it shows and counts
// nothing. A tree whose top directory holds no directory has no second
// walk, unless the run is ranked: the read-ahead starts at the first page
// the walk stores, and the walk lists its files for it.
#pragma once

#include <memory>
#include <string>

// Walks one directory (a DOS path) and everything below it. A directory
// holding NOSEARCH.FLG is left out with all below it. A directory whose path
// is longer than 120 characters is skipped with a log line, and the walk goes
// on with the rest. Stops between entries when the time is up or ESC was
// pressed. Each directory is entered once, however many links lead to it;
// a linked directory whose real place is outside the tree is left out, and
// a linked file is never indexed under the link's name.
void scan_directory(const char* directory);

// The same walk, begun before the run's sweep: with more than one parse
// thread (and a directory in the top one, or a ranked run) its listing
// starts at once, so the tree's directory searches are made while the sweep
// reads the page file (it changes the index, never the tree). REQUIRES: the
// run's settings and index files are as the walk will use them. Walked once,
// by run(); the listing stops there or with the object.
class tree_walk {
 public:
  explicit tree_walk(const char* directory);
  ~tree_walk();
  tree_walk(const tree_walk&) = delete;
  tree_walk& operator=(const tree_walk&) = delete;
  void run();

 private:
  struct listing;
  std::string directory_;
  std::unique_ptr<listing> listing_;
};
