// Opening, page removal, commit points and orphan clean-up of the index.
#include "indexer/index_files.h"

#include <array>

#include "common/format_temp.h"
#include "host/dos_files.h"
#include "host/dos_path.h"
#include "host/fatal.h"
#include "index/file_specs.h"
#include "index/records.h"
#include "indexer/run_state.h"
#include "indexer/status_screen.h"

IndexerRun indexer;

namespace {

// The record manager works on host paths; the index is named by DOS paths.
std::string record_manager_path(const std::string& dos_path) {
  std::optional<std::string> path = host_path(dos_path);
  if (!path) fatal_error(format_temp("CAN'T REACH \"%s\": NO SUCH DRIVE", dos_path.c_str()));
  return *path;
}

keyed_file* open_or_create(const std::string& dos_path, const std::vector<std::uint8_t>& specification,
                           int record_length) {
  std::string path = record_manager_path(dos_path);
  if (!file_exists(dos_path.c_str())) create_index_file(path.c_str(), specification);
  return open_keyed_file(path.c_str(), record_length);
}

std::array<std::uint8_t, 4> number_key(std::uint32_t number) {
  std::array<std::uint8_t, 4> key;
  put_u32(key.data(), 0, number);
  return key;
}

}  // namespace

void open_index_files(const std::string& keyword_path, const std::string& page_path,
                      const std::string& domain_path) {
  indexer.keyword_file = open_or_create(keyword_path, keyword_file_spec(), keydat::size);
  indexer.page_file = open_or_create(page_path, page_file_spec(), pagedat::size);
  indexer.domain_file = open_or_create(domain_path, domain_file_spec(), domaindat::size);
}

void close_index_files() {
  for (keyed_file** file : {&indexer.keyword_file, &indexer.page_file, &indexer.domain_file}) {
    if (*file != nullptr) close_keyed_file(*file);
    *file = nullptr;
  }
}

void remove_orphan_keywords() {
  select_keyed_file(indexer.page_file);
  bool any_page = query_key(nullptr, pagedat::key_page, key_query::last);
  PageDat page{};
  if (any_page) read_at_position(page.data(), record_position(), pagedat::key_page);
  reselect_keyed_file();

  select_keyed_file(indexer.keyword_file);
  std::array<std::uint8_t, 4> highest = number_key(get_u32(page.data(), pagedat::page_number));
  KeyDat keyword{};
  auto next_orphan = [&] {
    return any_page ? qgtbtv(highest.data(), keydat::key_page)
                    : query_key(nullptr, keydat::key_page, key_query::first);
  };
  while (next_orphan()) {
    read_at_position(keyword.data(), record_position(), keydat::key_page);
    delete_record();
  }
  reselect_keyed_file();
  commit_page();
}

void delete_page_references(std::uint32_t page_number) {
  std::array<std::uint8_t, 4> key = number_key(page_number);
  select_keyed_file(indexer.page_file);
  while (qeqbtv(key.data(), pagedat::key_page)) {
    read_at_position(nullptr, record_position(), pagedat::key_page);
    delete_record();
  }
  reselect_keyed_file();

  select_keyed_file(indexer.keyword_file);
  KeyDat keyword{};
  while (qeqbtv(key.data(), keydat::key_page)) {
    read_at_position(keyword.data(), record_position(), keydat::key_page);
    status_keyword(get_text(keyword.data(), keydat::keyword, keydat::keyword_width));
    delete_record();
  }
  reselect_keyed_file();
}

void commit_page() {
  // Keywords before page records: see the header.
  keyed_file* const in_order[] = {indexer.domain_file, indexer.keyword_file, indexer.page_file};
  keyed_commit_point(in_order);
}

std::uint32_t next_page_number() {
  select_keyed_file(indexer.page_file);
  std::uint32_t number = 0;
  if (query_key(nullptr, pagedat::key_page, key_query::last)) {
    PageDat page{};
    read_at_position(page.data(), record_position(), pagedat::key_page);
    number = get_u32(page.data(), pagedat::page_number) + 1;
  }
  reselect_keyed_file();
  return number;
}

std::uint32_t site_number_of(const std::string& site_url) {
  select_keyed_file(indexer.domain_file);
  DomainDat site{};
  std::uint32_t highest = 0;
  if (query_key(nullptr, domaindat::key_number, key_query::last)) {
    read_at_position(site.data(), record_position(), domaindat::key_number);
    highest = get_u32(site.data(), domaindat::site_number);
  }
  put_text(site.data(), domaindat::site_url, domaindat::site_url_width, site_url);
  std::uint32_t number;
  if (qeqbtv(site.data(), domaindat::key_site)) {
    read_at_position(site.data(), record_position(), domaindat::key_site);
    number = get_u32(site.data(), domaindat::site_number);
  } else {
    number = highest + 1;
    put_u32(site.data(), domaindat::site_number, number);
    insert_record(site.data());
  }
  reselect_keyed_file();
  return number;
}
