#include "module/search.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/dos_clock.h"
#include "host/host_text.h"
#include "host/options.h"
#include "host/text.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "module/html_escape.h"
#include "module/page_writer.h"
#include "module/ring_format.h"
#include "module/state.h"
#include "module/stored_searches.h"
#include "module/template_set.h"

namespace qs {

namespace {

constexpr int no_site_option = 32;
constexpr int wrong_keyword_option = 42;
constexpr std::size_t site_given_length = 4;  // shorter site texts are ignored

// The request URL as a reply's format argument: it came from the client.
char escaped_url[request_copy_size * 6];

// One request's walk over the keyword file.
struct walk_state {
  int set = 0;
  int max_hits = 0;
  int key_number = keydat::key_word;
  bool site_given = false;
  bool continuation = false;  // still to skip the hit that ended the previous page
  bool restored = false;      // the saved position has been read back
  bool look_ahead = false;    // a further match follows the full page
  int hits = 0;
};

enum class phase { prefix = 0, exact = 1 };

const char* search_word() { return reinterpret_cast<const char*>(search_state + storedat::keyword); }
const char* search_site() { return reinterpret_cast<const char*>(search_state + storedat::site); }

// Copies at most `limit` characters of text into a request buffer.
void copy_value(char* buffer, std::string_view text, std::size_t limit) {
  const std::size_t length = std::min({text.size(), limit, request_value_size - 1});
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

void request_audit(const char* format, const char* value) {
  if (log_requests) audit_entry(ring_format(format, value), value);
}

void log_step(const char* summary) {
  if (log_requests) audit_entry(summary, "");
}

void start_search_state(int set) {
  std::fill(shown_pages.begin(), shown_pages.end(), 0);
  std::memset(search_state, 0, sizeof search_state);
  put_text(search_state, storedat::keyword, storedat::keyword_width, keyword_value);
  put_text(search_state, storedat::site, storedat::site_width, site_value);
  put_u16(search_state, storedat::date, clock_date());
  put_u16(search_state, storedat::time, clock_time());
  put_u16(search_state, storedat::page, 1);
  put_u16(search_state, storedat::set, static_cast<std::uint16_t>(set));
}

// Reads the stored search `number` over search_state; false when StoreDat
// holds no such number.
bool restore_stored_search(long number) {
  if (number > static_cast<long>(UINT32_MAX)) return false;
  const keyed_file_selection stored(search_state_file);
  put_u32(search_state, storedat::search_number, static_cast<std::uint32_t>(number));
  const bool found = qeqbtv(search_state, storedat::key_search);
  if (found) {
    read_at_position(search_state, record_position(), storedat::key_search);
  } else {
    put_u32(search_state, storedat::search_number, 0);
  }
  return found;
}

void log_new_search() {
  if (!log_searches) return;
  const std::uint8_t* ip = tcpip_client_address(current_channel);
  audit_entry(ring_format("QS_WWW: Search for %s", search_word()),
              ring_format("From %d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]));
}

// A WRONGKE or NOSITE reply: the option text formatted with the request URL
// twice.
void reply_with(int option, const char* url) {
  escape_html(url, escaped_url, sizeof escaped_url);
  const option_file_selection options(module_options);
  reply_option_text(option, {escaped_url, escaped_url});
}

bool keyword_acceptable() {
  const char* word = search_word();
  return std::strlen(word) >= static_cast<std::size_t>(min_keyword_length) && std::strchr(word, ' ') == nullptr;
}

// Looks the given site up in DomainDat; its number then narrows the walk
// to key 3. False when DomainDat does not hold it.
bool find_site(walk_state& walk) {
  const bool found = read_domain_record(search_site());
  if (found) {
    put_u32(keyword_key, keydat::keyword_width, get_u32(domain_record, domaindat::site_number));
    walk.key_number = keydat::key_word_site;
  }
  return found;
}

bool keyword_matches(phase rule) {
  const char* word = reinterpret_cast<const char*>(keyword_record + keydat::keyword);
  keyword_record[keydat::keyword + keydat::keyword_width - 1] = 0;
  return rule == phase::exact ? same_text(word, search_word()) : begins_with(word, search_word());
}

bool already_shown(std::uint32_t page_number, int hits) {
  return std::find(shown_pages.begin(), shown_pages.begin() + hits, page_number) != shown_pages.begin() + hits;
}

bool in_given_site(const walk_state& walk) {
  if (!walk.site_given) return true;
  page_record[pagedat::site_url + pagedat::text_width - 1] = 0;
  return same_text(reinterpret_cast<const char*>(page_record + pagedat::site_url),
                   reinterpret_cast<const char*>(domain_record + domaindat::site_url));
}

void list_hit(walk_state& walk) {
  if (walk.hits == 0) {
    keyword_listing = true;
    write_page_header(walk.set);
  }
  char* file_name = reinterpret_cast<char*>(page_record + pagedat::file_name);
  page_record[pagedat::file_name + pagedat::text_width - 1] = 0;
  for (char* c = file_name; *c != '\0'; ++c) *c = lower_char(*c);
  shown_pages[walk.hits] = get_u32(keyword_record, keydat::page_number);
  ++walk.hits;
  keyword_hits_listed = walk.hits;
  put_u16(page_record, pagedat::reserved, static_cast<std::uint16_t>(walk.hits));
  write_hit_line(walk.set);
}

// The page of the keyword record just read, when it is a hit of this phase.
void examine_entry(walk_state& walk, phase rule) {
  const std::uint32_t page_number = get_u32(keyword_record, keydat::page_number);
  const keyed_file_selection pages(page_file);
  if (!already_shown(page_number, walk.hits) && qeqbtv(keyword_record, pagedat::key_page)) {
    read_at_position(page_record, record_position(), pagedat::key_page);
    if (keyword_matches(rule) && in_given_site(walk)) {
      if (walk.continuation) {
        walk.continuation = false;  // the hit that ended the previous page
      } else {
        list_hit(walk);
      }
    }
  }
}

// One phase over KeyDat, which is current. False when a continuation finds
// no keyword record at its saved position any more.
bool walk_phase(walk_state& walk, phase rule) {
  const key_query opening = rule == phase::exact ? key_query::equal : key_query::greater;
  if (!query_key(keyword_key, walk.key_number, opening)) return true;
  put_u16(search_state, storedat::phase, static_cast<std::uint16_t>(rule));
  bool first_pass = true;
  bool page_full = false;
  for (;;) {
    if (first_pass && walk.continuation && !walk.restored) {
      log_step(rule == phase::exact ? "qeqbtv: Restoring Position" : "qgtbtv: Restoring Position");
      if (!restore_position(keyword_record, get_u32(search_state, storedat::saved_position), walk.key_number)) {
        return false;
      }
      walk.restored = true;
      put_u16(search_state, storedat::page, static_cast<std::uint16_t>(get_u16(search_state, storedat::page) + 1));
    } else {
      read_at_position(keyword_record, record_position(), walk.key_number);
    }
    first_pass = false;
    put_u32(search_state, storedat::saved_position, record_position());
    examine_entry(walk, rule);
    // The step comes first: a full page still moves on to the entry that
    // the look-ahead reads.
    if (!query_step() || !keyword_matches(rule)) break;
    if (walk.hits >= walk.max_hits) {
      page_full = true;
      break;
    }
  }
  walk.look_ahead = false;
  if (page_full) {
    read_at_position(keyword_record, record_position(), walk.key_number);
    walk.look_ahead = keyword_matches(rule);
  }
  return true;
}

// Both phases, resuming a stored search where its phase says. False as
// walk_phase.
bool walk_phases(walk_state& walk) {
  const bool resumes_prefix = get_u16(search_state, storedat::phase) == 0;
  if (!(walk.continuation && resumes_prefix)) {
    if (!walk_phase(walk, phase::exact)) return false;
  }
  if (walk.hits < walk.max_hits && !(walk.continuation && !resumes_prefix)) {
    if (!walk_phase(walk, phase::prefix)) return false;
  }
  // A continuation whose word is no longer in the index never reached its
  // saved position.
  return !(walk.continuation && !walk.restored);
}

// The walk and the rest of the page, written while the templates' option
// file is selected.
void write_result_page(walk_state& walk) {
  const option_file_selection options(module_options);
  walk.max_hits = max_hits[walk.set];
  if (!walk_phases(walk)) {
    // The index was rebuilt under the stored search: it starts again from
    // its first page. Nothing has been listed yet: the restore is the first
    // step of a continuation.
    walk.continuation = false;
    walk.restored = false;
    walk.look_ahead = false;
    put_u16(search_state, storedat::page, 1);
    put_u16(search_state, storedat::phase, 0);
    walk_phases(walk);
  }
  finish_page(walk.set, walk.hits, walk.hits >= walk.max_hits && walk.look_ahead, paging::stored);
}

}  // namespace

bool read_domain_record(const char* site) {
  const keyed_file_selection domains(domain_file);
  put_text(domain_record, domaindat::site_url, domaindat::site_url_width, site);
  const bool found = qeqbtv(domain_record, domaindat::key_site);
  if (found) read_at_position(domain_record, record_position(), domaindat::key_site);
  return found;
}

void save_search() {
  ++last_search_number;
  put_u32(search_state, storedat::search_number, last_search_number);
  store_search_state();
}

int search_request(const char* url) {
  request_audit("Keyword: %s", keyword_value);
  request_audit("   Site: %s", site_value);
  request_audit("  Index: %s", index_value);
  request_audit("   Look: %s", look_value);

  walk_state walk;
  keyword_listing = false;
  keyword_hits_listed = 0;
  keyword_next_stored = false;
  walk.set = choose_template_set(look_value);
  start_search_state(walk.set);

  const long index_number = request_number(index_value);
  const bool continuation_asked = index_value[0] != '\0' && index_number > 0;
  if (continuation_asked) {
    if (restore_stored_search(index_number)) {
      walk.continuation = true;
      request_audit("Got Record %s", index_value);
      copy_value(keyword_value, search_word(), storedat::keyword_width - 1);
      copy_value(site_value, search_site(), storedat::site_width - 1);
      walk.set = get_u16(search_state, storedat::set) % template_set_count;
    } else {
      request_audit("Can't read Record %s", index_value);
    }
  } else {
    log_new_search();
  }
  std::memset(keyword_key, 0, sizeof keyword_key);
  put_text(keyword_key, 0, keydat::keyword_width, search_word());

  if (!keyword_acceptable()) {
    reply_with(wrong_keyword_option + walk.set, url);
    return 1;
  }
  walk.site_given = std::strlen(search_site()) > site_given_length;
  if (walk.site_given && !find_site(walk)) {
    put_text(page_record, pagedat::site_url, pagedat::text_width, search_site());
    reply_with(no_site_option + walk.set, url);
    return 1;
  }

  const keyed_file_selection keywords(keyword_file);
  if (!create_page_file()) return 0;
  write_result_page(walk);
  send_page();
  return 1;
}

}  // namespace qs
