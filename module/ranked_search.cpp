/*
 * Turns one search URL into a page of hits, or into the template set's reply when the site asked
 * for has no domain record. The request first fills the shared ranked and search_state, which the
 * text variables read while the page is written. It then parses the query, resolves the site to
 * its number and fetches the hits, which may move the offset. Only after that is the page file
 * created, filled and sent.
 */
#include "module/ranked_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/dos_clock.h"
#include "host/host_text.h"
#include "host/options.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/fulltext.h"
#include "index/records.h"
#include "module/html_escape.h"
#include "module/page_writer.h"
#include "module/ranked_page.h"
#include "module/ranked_query.h"
#include "module/ranked_state.h"
#include "module/ranked_values.h"
#include "module/ring_format.h"
#include "module/search.h"
#include "module/state.h"
#include "module/template_set.h"

namespace qs {

namespace {

constexpr int no_site_option = 32;
constexpr std::size_t site_given_length = 4;  // shorter site texts are ignored

// A NOSITE reply is no page file, so it brings its own head to name UTF-8.
constexpr const char utf8_reply_head[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";

// Marks the request's replies as UTF-8 for as long as it runs.
struct utf8_reply {
  utf8_reply() { ranked.replying = true; }
  // Runs on every return from the request, so the mark can't carry over to a later reply.
  ~utf8_reply() { ranked.replying = false; }
};

std::uint32_t requested_offset(const std::string& start) {
  const long number = request_number(start.c_str());
  return static_cast<std::uint32_t>(std::clamp<long>(number, 0, UINT32_MAX));
}

// What the keyword search's variables show (QS_WURL, QS_WSPAGE, QS_WLOOK,
// QS_USE_KEY, ...), kept where they read them.
void fill_search_state(const ranked_values& values, int set) {
  std::memset(search_state, 0, sizeof search_state);
  // Cut between characters and one byte short of the field, which leaves room for a closing zero.
  const std::string_view word = utf8_prefix(values.query, storedat::keyword_width - 1);
  put_text(search_state, storedat::keyword, storedat::keyword_width, word);
  put_text(search_state, storedat::site, storedat::site_width, values.site);
  put_u16(search_state, storedat::date, clock_date());
  put_u16(search_state, storedat::time, clock_time());
  put_u16(search_state, storedat::set, static_cast<std::uint16_t>(set));
  put_text(reinterpret_cast<std::uint8_t*>(keyword_value), 0, request_value_size,
           utf8_prefix(values.query, request_value_size - 1));
  put_text(reinterpret_cast<std::uint8_t*>(site_value), 0, request_value_size, values.site);
}

void log_new_search() {
  if (!log_searches) return;
  const std::uint8_t* ip = tcpip_client_address(current_channel);
  audit_entry(ring_format("QS_WWW: Search for %s", ranked.query.c_str()),
              ring_format("From %d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]));
}

void reply_no_site(int set, const char* url) {
  put_text(page_record, pagedat::site_url, pagedat::text_width, ranked.site);
  if (record_word(channel_scratch, scratch_protocol_offset) >= protocol_http10) append_output(utf8_reply_head);
  // The URL comes from the visitor and goes into HTML, so it is escaped first.
  const std::string escaped = html_escaped(url);
  const option_file_selection options(module_options);
  // Each template set has its own text: set 3 uses option 35.
  reply_option_text(no_site_option + set, {escaped.c_str(), escaped.c_str()});
}

bool has_included_term(const fulltext_query& query) {
  return std::any_of(query.terms.begin(), query.terms.end(), [](const fulltext_term& term) { return !term.excluded; });
}

// The hits from the offset asked for; one beyond the last hit gives the last page.
fulltext_result find_hits(const fulltext_query& query, std::uint32_t& offset, std::uint32_t limit) {
  // A query with no terms, or only excluded ones such as "-word", gives an empty result without a
  // search.
  if (!has_included_term(query)) return {};
  fulltext_result result = fulltext_search(fulltext_file, query, offset, limit);
  if (result.total > 0 && offset >= result.total) {
    // With 45 hits, a limit of 20 and offset 100, this gives 44 / 20 * 20 = 40, so hits 41 to 45
    // are shown. The caller's offset changes with it.
    offset = (result.total - 1) / limit * limit;
    result = fulltext_search(fulltext_file, query, offset, limit);
  }
  return result;
}

// The hits and the rest of the page, written while the templates' option
// file is selected.
void write_result_page(const fulltext_result& result, int set, bool next_page) {
  const option_file_selection options(module_options);
  // write_ranked_hits is an argument here, so the hits are written before finish_page starts.
  finish_page(set, write_ranked_hits(result, set), next_page, paging::stateless);
}

}  // namespace

int ranked_search_request(const char* url) {
  // The reset must come before marked is built, as it would clear the replying flag.
  ranked = {};
  const utf8_reply marked;
  const ranked_values values = ranked_request_values(url);
  const int set = choose_template_set(values.look.c_str());
  ranked.query = values.query;
  ranked.site = values.site;
  ranked.set = set;
  fill_search_state(values, set);
  std::uint32_t offset = requested_offset(values.start);
  // Later pages are not logged again, but a return to the first page, with Start=0, is.
  if (offset == 0) log_new_search();

  fulltext_query query = parse_ranked_query(ranked.query);
  // A site needs at least five bytes to count; a shorter one leaves site_number as the parser set
  // it.
  if (ranked.site.size() > site_given_length) {
    if (!read_domain_record(ranked.site.c_str())) {
      reply_no_site(set, url);
      return 1;
    }
    query.site_number = get_u32(domain_record, domaindat::site_number);
  }

  const std::uint32_t limit = static_cast<std::uint32_t>(max_hits[set]);
  const fulltext_result result = find_hits(query, offset, limit);
  // Stored after the search because find_hits may have moved the offset; the page links are built
  // from this value.
  ranked.offset = offset;
  ranked.total = result.total;
  // Offset 40 with a limit of 20 is page 3; the cap keeps the number within its 16-bit field.
  const std::uint32_t page_number = std::min<std::uint32_t>(offset / limit + 1, 0xFFFF);
  put_u16(search_state, storedat::page, static_cast<std::uint16_t>(page_number));

  if (!create_page_file()) return 0;
  // The sum is made in 64 bits so that a large offset can't wrap and promise a next page.
  write_result_page(result, set, std::uint64_t{offset} + limit < result.total);
  send_page();
  return 1;
}

}  // namespace qs
