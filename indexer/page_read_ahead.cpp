// The listing thread, the early change test and the window of parses.
#include "indexer/page_read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "indexer/page_lookup.h"
#include "indexer/page_path.h"
#include "indexer/run_state.h"

namespace {

// Files listed but not yet met, each a path and four numbers. The listing's
// status call per file is what the walk of an unchanged tree waits for, so
// the listing runs far ahead, through the sweep as well.
constexpr std::size_t most_listed = 16384;
// Files looked up ahead of the writer: enough to stay ahead of the workers
// through a stretch of unchanged pages. An early answer is asked again after
// any change to the page file, so looking further would only ask twice.
constexpr std::size_t most_looked_ahead = 512;
// The listing is woken once the writer has met half of them, not at every
// page: through unchanged pages a wake per page costs more than the page.
constexpr std::size_t listing_wake = most_listed / 2;
// The listing hands its files over in batches, and before each search: a
// lock per file holds up the writer at each of its own.
constexpr std::size_t listing_batch = 32;
// The bytes of the pages being parsed (their sizes in the walk); a larger
// page is parsed by the writer. Keeps the parse's memory bounded whatever
// the pages.
constexpr std::size_t most_bytes_in_flight = std::size_t{8} << 20;
// The entries of the searches kept for the writer's walk. A directory of
// files the walk does not index holds the listing back by none of its
// files, so the searches are bounded by their own size; when the next would
// not fit, the oldest are dropped (the writer then searches again).
constexpr std::size_t most_searched_entries = 65536;

std::size_t entries_of(const file_find& search) { return search.entries ? search.entries->size() : 0; }

}  // namespace

struct page_read_ahead::listed_file {
  walked_file file;
  std::uint64_t number = 0;  // its place in the walk, from 1
  bool looked_at = false;
  std::optional<change_test_fields> stored;
  std::uint64_t stored_at = 0;  // page_file_changes() when it was looked up
  std::shared_ptr<parse_pool::parse_job> job;
};

struct page_read_ahead::shared_state {
  std::mutex lock;
  std::condition_variable room;   // the writer met files, or the listing must stop
  std::deque<listed_file> files;  // only the listing adds, only the writer removes
  std::uint64_t listed = 0;
  std::deque<std::pair<std::string, file_find>> searches;  // oldest first
  std::size_t searched_entries = 0;
  std::uint64_t searches_made = 0;
  bool listing_ended = false;
  std::condition_variable searched;  // a search made, the listing held back or ended
  bool closing = false;
  std::thread listing;

  // Under the lock: the walk's next files, after those listed already.
  void append(std::vector<walked_file>& batch) {
    for (walked_file& file : batch) {
      listed_file& listed = files.emplace_back();
      listed.file = std::move(file);
      listed.number = ++this->listed;
    }
    batch.clear();
  }
};

page_read_ahead::page_read_ahead(int workers, const parse_settings& settings, file_listing listing)
    : workers_(workers),
      in_line_(!listing),
      settings_(settings),
      window_(2 * static_cast<std::size_t>(workers)),
      shared_(std::make_unique<shared_state>()) {
  shared_state& shared = *shared_;
  if (in_line_) {
    shared.listing_ended = true;
    return;
  }
  shared.listing = std::thread([&shared, listing = std::move(listing)] {
    std::vector<walked_file> batch;
    // False when the listing must stop.
    auto hand_over = [&shared, &batch] {
      std::unique_lock<std::mutex> hold(shared.lock);
      // A walk waiting for a search the listing cannot reach now makes it itself.
      if (shared.files.size() >= most_listed) shared.searched.notify_all();
      shared.room.wait(hold, [&] { return shared.closing || shared.files.size() < most_listed; });
      if (shared.closing) return false;
      shared.append(batch);
      return true;
    };
    listing_sink sink;
    sink.file = [&batch, &hand_over](walked_file file) {
      batch.push_back(std::move(file));
      return batch.size() < listing_batch || hand_over();
    };
    sink.searching = [&batch, &hand_over] {
      if (!batch.empty()) hand_over();
    };
    sink.directory = [&shared](const std::string& search_path, const file_find* search) {
      {
        std::lock_guard<std::mutex> hold(shared.lock);
        ++shared.searches_made;
        std::size_t entries = search != nullptr ? entries_of(*search) : 0;
        if (search != nullptr && entries <= most_searched_entries) {
          while (shared.searched_entries + entries > most_searched_entries) {
            shared.searched_entries -= entries_of(shared.searches.front().second);
            shared.searches.pop_front();
          }
          shared.searches.emplace_back(search_path, *search);
          shared.searched_entries += entries;
        }
      }
      shared.searched.notify_all();
    };
    listing(sink);
    if (!batch.empty()) hand_over();
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.listing_ended = true;
    }
    shared.searched.notify_all();
  });
}

page_read_ahead::~page_read_ahead() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->closing = true;
  }
  shared_->room.notify_all();
  if (shared_->listing.joinable()) shared_->listing.join();
}

std::size_t page_read_ahead::room() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return most_listed - std::min(shared_->files.size(), most_listed);
}

void page_read_ahead::list(std::vector<walked_file>& files) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->append(files);
}

void page_read_ahead::drop(listed_file& file) {
  if (!file.job) return;
  pool_->abandon(file.job);
  --jobs_in_flight_;
  bytes_in_flight_ -= file.file.size;
  file.job.reset();
}

page_ahead page_read_ahead::take(const std::string& path) {
  ++taken_;
  page_ahead ahead;
  bool wake_listing = false;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    std::deque<listed_file>& files = shared_->files;
    std::size_t at = 0;
    while (at < files.size() && files[at].file.path != path) ++at;
    bool found = at < files.size();
    // Listed files before this one were not met (the tree changed since);
    // without a match, those not after it in the walk's count are behind.
    std::size_t behind = at;
    if (!found)
      for (behind = 0; behind < files.size() && files[behind].number <= taken_;) ++behind;
    for (std::size_t i = 0; i < behind; ++i) drop(files[i]);
    files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(behind));
    looked_at_ -= std::min(looked_at_, behind);
    if (found) {
      listed_file& met = files.front();
      if (met.looked_at && met.stored_at == page_file_changes()) ahead.stored = met.stored;
      if (met.job) {
        ahead.job = std::move(met.job);
        --jobs_in_flight_;
        bytes_in_flight_ -= met.file.size;
      }
      files.pop_front();
      looked_at_ -= std::min<std::size_t>(looked_at_, 1);
    }
    wake_listing = files.size() <= listing_wake;
  }
  if (wake_listing) shared_->room.notify_one();
  look_ahead();
  return ahead;
}

worker_parse page_read_ahead::parse(const page_ahead& ahead) { return pool_->take(ahead.job); }

std::optional<file_find> page_read_ahead::search_of(const std::string& search_path) {
  ++searches_asked_;
  std::unique_lock<std::mutex> hold(shared_->lock);
  // Made here instead, the search would take as long as the wait and be made twice.
  shared_->searched.wait(hold, [&] {
    return shared_->searches_made >= searches_asked_ || shared_->listing_ended || shared_->files.size() >= most_listed;
  });
  auto& searches = shared_->searches;
  auto kept =
      std::find_if(searches.begin(), searches.end(), [&](const auto& search) { return search.first == search_path; });
  if (kept == searches.end()) return std::nullopt;
  for (auto passed = searches.begin(); passed != std::next(kept); ++passed)
    shared_->searched_entries -= entries_of(passed->second);
  file_find search = std::move(kept->second);
  searches.erase(searches.begin(), std::next(kept));
  return search;
}

// Looks the listed files up in walk order, handing those that will be
// indexed to the workers while the window has room. A page larger than the
// window allows is left to the writer.
void page_read_ahead::look_ahead() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    // The listing only appends, which leaves existing elements in place.
    not_looked_at_.clear();
    for (std::size_t at = looked_at_; at < std::min(shared_->files.size(), most_looked_ahead); ++at)
      not_looked_at_.push_back(&shared_->files[at]);
  }
  for (listed_file* listed : not_looked_at_) {
    const walked_file& file = listed->file;
    bool parse_here = file.size <= most_bytes_in_flight;
    if (parse_here && (jobs_in_flight_ >= window_ || bytes_in_flight_ + file.size > most_bytes_in_flight)) return;
    ++looked_at_;
    listed->looked_at = true;
    page_location location = split_page_path(file.path, indexer.server_path.size(), indexer.domain);
    if (!fits(location)) continue;
    listed->stored = stored_fields(location);
    listed->stored_at = page_file_changes();
    if (!parse_here || (listed->stored && same_file(*listed->stored, file.size, file.date, file.time))) continue;
    if (!pool_) pool_.emplace(workers_, settings_);
    listed->job = pool_->submit(file.path, file.size);
    ++jobs_in_flight_;
    bytes_in_flight_ += file.size;
  }
}
