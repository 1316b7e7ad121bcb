// Opening, page removal, commit points and orphan clean-up of the index.
#include "indexer/index_files.h"

#include <array>
#include <optional>

#include "common/format_temp.h"
#include "host/dos_files.h"
#include "host/dos_path.h"
#include "host/fatal.h"
#include "index/file_specs.h"
#include "index/fulltext.h"
#include "index/records.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"

run_state indexer;

namespace {

// The record manager works on host paths; the index is named by DOS paths.
std::string record_manager_path(const std::string& dos_path) {
  std::optional<std::string> path = host_path(dos_path);
  if (!path) fatal_error(format_temp("CAN'T REACH \"%s\": NO SUCH DRIVE", dos_path.c_str()));
  return *path;
}

// Makes the directories on the way to a file that is about to be created,
// outermost first; those that exist (and a drive) are left as they are.
void make_parent_directories(const std::string& dos_path) {
  for (std::size_t cut = dos_path.find_first_of("\\/", 1); cut != std::string::npos;
       cut = dos_path.find_first_of("\\/", cut + 1)) {
    std::string directory = dos_path.substr(0, cut);
    if (!directory.empty() && directory.back() != ':') make_directory(directory.c_str());
  }
}

keyed_file* open_or_create(const std::string& dos_path, const std::vector<std::uint8_t>& specification,
                           int record_length) {
  std::string path = record_manager_path(dos_path);
  if (!file_exists(dos_path.c_str())) {
    make_parent_directories(dos_path);
    create_index_file(path.c_str(), specification);
  }
  return open_keyed_file(path.c_str(), record_length);
}

// The highest page number in the page file; none when it is empty.
std::optional<std::uint32_t> highest_page_number() {
  const keyed_file_selection page_file(indexer.page_file);
  if (!query_key(nullptr, pagedat::key_page, key_query::last)) return std::nullopt;
  PageDat page{};
  read_at_position(page.data(), record_position(), pagedat::key_page);
  return get_u32(page.data(), pagedat::page_number);
}

// The page file's highest page number as it last answered, carried on
// through the run's own page records: only this file inserts and removes
// them, so a new page needs no question. A removal may take the highest one
// away; the next page asks again.
struct highest_page_known {
  bool known = false;
  std::optional<std::uint32_t> number;
};
highest_page_known known_highest_page;

std::array<std::uint8_t, 4> number_key(std::uint32_t number) {
  std::array<std::uint8_t, 4> key;
  put_u32(key.data(), 0, number);
  return key;
}

}  // namespace

void open_index_files(const std::string& keyword_path, const std::string& page_path, const std::string& domain_path) {
  indexer.keyword_file = open_or_create(keyword_path, keyword_file_spec(), keydat::size);
  indexer.page_file = open_or_create(page_path, page_file_spec(), pagedat::size);
  indexer.domain_file = open_or_create(domain_path, domain_file_spec(), domaindat::size);
  known_highest_page = {};
}

void keep_fulltext_file(const std::string& fulltext_path, bool ranked) {
  if (ranked)
    indexer.fulltext_file = open_fulltext_file(record_manager_path(fulltext_path).c_str());
  else if (file_exists(fulltext_path.c_str()))
    delete_file(fulltext_path.c_str());
}

void close_index_files() {
  for (keyed_file** file : {&indexer.keyword_file, &indexer.fulltext_file, &indexer.page_file, &indexer.domain_file}) {
    if (*file != nullptr) close_keyed_file(*file);
    *file = nullptr;
  }
  known_highest_page = {};
}

void remove_orphan_keywords() {
  std::optional<std::uint32_t> highest_page = highest_page_number();
  {
    const keyed_file_selection keyword_file(indexer.keyword_file);
    std::array<std::uint8_t, 4> highest = number_key(highest_page.value_or(0));
    KeyDat keyword{};
    auto next_orphan = [&] {
      return highest_page ? qgtbtv(highest.data(), keydat::key_page)
                          : query_key(nullptr, keydat::key_page, key_query::first);
    };
    while (next_orphan()) {
      read_at_position(keyword.data(), record_position(), keydat::key_page);
      delete_record();
    }
  }
  commit_page();
}

void remove_orphan_fulltext_entries() {
  if (indexer.fulltext_file == nullptr) return;
  fulltext_remove_pages_above(indexer.fulltext_file, highest_page_number());
  commit_page();
}

void delete_page_references(std::uint32_t page_number) {
  std::array<std::uint8_t, 4> key = number_key(page_number);
  {
    const keyed_file_selection page_file(indexer.page_file);
    while (qeqbtv(key.data(), pagedat::key_page)) {
      read_at_position(nullptr, record_position(), pagedat::key_page);
      delete_record();
      known_highest_page = {};
    }
  }
  {
    const keyed_file_selection keyword_file(indexer.keyword_file);
    KeyDat keyword{};
    while (qeqbtv(key.data(), keydat::key_page)) {
      read_at_position(keyword.data(), record_position(), keydat::key_page);
      status_keyword(get_text(keyword.data(), keydat::keyword, keydat::keyword_width));
      delete_record();
    }
  }
  if (indexer.fulltext_file != nullptr) fulltext_remove_page(indexer.fulltext_file, page_number);
}

void commit_page() {
  // Keywords and text entries before page records: see the header.
  keyed_file* const in_order[] = {indexer.domain_file, indexer.keyword_file, indexer.fulltext_file, indexer.page_file};
  keyed_commit_point(in_order);
}

std::uint32_t next_page_number() {
  if (!known_highest_page.known) known_highest_page = {true, highest_page_number()};
  return known_highest_page.number ? *known_highest_page.number + 1 : 0;
}

void insert_page_record(const PageDat& page) {
  insert_record(page.data());
  const std::uint32_t number = get_u32(page.data(), pagedat::page_number);
  if (known_highest_page.known && (!known_highest_page.number || number > *known_highest_page.number))
    known_highest_page.number = number;
}

std::uint32_t site_number_of(const std::string& site_url) {
  const keyed_file_selection domain_file(indexer.domain_file);
  DomainDat site{};
  put_text(site.data(), domaindat::site_url, domaindat::site_url_width, site_url);
  if (qeqbtv(site.data(), domaindat::key_site)) {
    read_at_position(site.data(), record_position(), domaindat::key_site);
    return get_u32(site.data(), domaindat::site_number);
  }
  // Only a new site needs the highest number.
  std::uint32_t highest = 0;
  DomainDat last{};
  if (query_key(nullptr, domaindat::key_number, key_query::last)) {
    read_at_position(last.data(), record_position(), domaindat::key_number);
    highest = get_u32(last.data(), domaindat::site_number);
  }
  put_u32(site.data(), domaindat::site_number, highest + 1);
  insert_record(site.data());
  return highest + 1;
}
