// Which pages the workers parse before the writer reaches them.
//
// A second, silent walk of the tree on a thread of its own lists the files
// the walk will hand to index_page, in the same order. As the writer meets
// each page it looks the next listed files up in the page file (the change
// test's question, asked early), and hands those the change test will index
// to the parse workers: at most two pages per worker in flight and a bounded
// number of their bytes. The writer still makes the change test itself, in
// walk order; the early answer only saves asking again while the page file
// has not changed. A file the listing did not foresee (the tree changed in
// between) is parsed by the writer, as is a page too large for the window.
//
// The listing walk also hands on each directory's search, so that the walk
// of the writer does not search it again: the same entries its own search
// would find a moment later, unless the directory changed in that moment
// (then both walks see it as it was, as a search already does for as long as
// the walk takes over its entries).
//
// A tree whose top directory holds no directory has no listing thread
// (walk.h): its walk starts the read-ahead at the first page it stores (an
// unchanged run needs none) and lists its files for it itself (list).
//
// All calls come from the writer's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dos_find.h"
#include "indexer/page_lookup.h"
#include "indexer/parse_pool.h"

struct walked_file {
  std::string path;  // DOS form, local drive, as index_page gets it
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

// What the listing walk hands on: each file to `file`, in walk order (it
// stops when that returns false); and for each directory, a call of
// `searching` before its search and the search to `directory` after it, with
// its search path (nullptr when nothing was found).
struct listing_sink {
  std::function<bool(walked_file)> file;
  std::function<void()> searching;
  std::function<void(const std::string& search_path, const file_find* search)> directory;
};
using file_listing = std::function<void(const listing_sink& sink)>;

// What the read-ahead has for the page the writer is at.
struct page_ahead {
  // The page file's answer for its location, when it is still current.
  std::optional<std::optional<change_test_fields>> stored;
  std::shared_ptr<parse_pool::parse_job> job;  // its parse, when the workers have it
};

class page_read_ahead {
 public:
  // REQUIRES: workers >= 1; settings outlive the read-ahead; the run's
  // settings and index files stay as they are while it lives. Without a
  // listing (an empty function) no thread lists: the walk lists its files
  // itself, and search_of has no search.
  page_read_ahead(int workers, const parse_settings& settings, file_listing listing);
  // Stops the listing and the workers; parses not taken are dropped.
  ~page_read_ahead();
  page_read_ahead(const page_read_ahead&) = delete;
  page_read_ahead& operator=(const page_read_ahead&) = delete;

  // Made without a listing: the walk's next files, in its order, at most
  // room() of them (files is emptied); those it meets that were not listed
  // it parses itself.
  bool lists_in_line() const { return in_line_; }
  std::size_t room() const;
  void list(std::vector<walked_file>& files);

  // The walk is at this file: what was prepared for it (nothing when the
  // listing did not have it), and the next files looked at.
  page_ahead take(const std::string& path);
  // The parse of a page taken with a job (waits for it).
  worker_parse parse(const page_ahead& ahead);
  // The search the listing made with this search path, when it kept it;
  // searches it made before that one are dropped, as the walk is past them.
  // The walk's n-th question waits until the listing has made its n-th
  // search (over the same tree, the same directory), has ended, or is held
  // back by the files it listed.
  std::optional<file_find> search_of(const std::string& search_path);

 private:
  struct listed_file;
  void look_ahead();
  void drop(listed_file& file);

  // Started with the first page to parse: a tree with nothing to index
  // starts no workers.
  std::optional<parse_pool> pool_;
  int workers_;
  bool in_line_;
  const parse_settings& settings_;
  std::size_t window_;
  std::size_t jobs_in_flight_ = 0;
  std::size_t bytes_in_flight_ = 0;
  std::uint64_t taken_ = 0;    // pages the writer has met
  std::size_t looked_at_ = 0;  // listed files looked up, from the first
  std::uint64_t searches_asked_ = 0;
  std::vector<listed_file*> not_looked_at_;  // look_ahead's, kept for its capacity
  struct shared_state;
  std::unique_ptr<shared_state> shared_;
};
