#include "module/ranked_variables.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "common/path_forms.h"
#include "host/text.h"
#include "host/web.h"
#include "index/byte_fields.h"
#include "index/records.h"
#include "module/hit_forms.h"
#include "module/html_escape.h"
#include "module/ranked_state.h"
#include "module/state.h"
#include "module/text_variables.h"
#include "module/url_encoding.h"

namespace qs {

namespace {

// A routine's value handed out: each routine has a buffer of its own, so
// the text stays until the same variable is asked again.
template <std::string (*Routine)()>
const char* handed_out() {
  static std::string value;
  value = Routine();
  return value.c_str();
}

bool hit_shown() { return ranked_mode && ranked.place > 0; }

// In the keyword search the same values come from the page record, as its
// own hit variables read it, and from the stored search's page and set.
bool keyword_hit_shown() { return !ranked_mode && keyword_hits_listed > 0; }
bool any_hit_shown() { return hit_shown() || keyword_hit_shown(); }

std::uint32_t keyword_first_place() {
  const int set = get_u16(search_state, storedat::set);
  const std::uint32_t lines = static_cast<std::uint32_t>(max_hits[set < template_set_count ? set : default_set]);
  const std::uint32_t page = get_u16(search_state, storedat::page);
  return (page > 0 ? page - 1 : 0) * lines + 1;
}

std::uint32_t keyword_place() { return keyword_first_place() + static_cast<std::uint32_t>(keyword_hits_listed) - 1; }

std::string record_text(int offset, int width) { return std::string(get_text(page_record, offset, width)); }

// The hit's address as QS_WFURL gives it: lower case, "/" for "\".
std::string hit_address() {
  std::string link = "http://" + record_text(pagedat::site_url, pagedat::text_width) +
                     record_text(pagedat::file_name, pagedat::text_width);
  to_url_form(link.data());
  return link;
}

// The excerpt's matched words, marked 0x02 ... 0x03, in <b>; a mark left
// open is closed.
std::string highlighted(const std::string& excerpt) {
  std::string out;
  bool bold = false;
  for (const char c : excerpt) {
    if (c == '\x02' || c == '\x03') {
      if ((c == '\x02') != bold) out += bold ? "</b>" : "<b>";
      bold = c == '\x02';
    } else {
      append_escaped(out, std::string_view(&c, 1));
    }
  }
  if (bold) out += "</b>";
  return out;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::uint32_t page_size() { return static_cast<std::uint32_t>(max_hits[ranked.set]); }
bool has_previous_page() { return ranked_mode && ranked.offset > 0; }
bool has_next_page() { return ranked_mode && std::uint64_t{ranked.offset} + page_size() < ranked.total; }

// The result page at offset, relative to the result page itself.
std::string page_url(std::uint32_t offset) {
  std::string url = std::string(file_part(search_path)) + "?KeyWord=" + form_encoded(ranked.query);
  if (!ranked.site.empty()) url += "&Site=" + form_encoded(ranked.site);
  url += "&Look=" + std::to_string(ranked.set + 1) + "&Start=" + std::to_string(offset);
  return url;
}

std::string previous_url() {
  if (!has_previous_page()) return "";
  return page_url(ranked.offset > page_size() ? ranked.offset - page_size() : 0);
}

std::string next_url() { return has_next_page() ? page_url(ranked.offset + page_size()) : ""; }

std::string alternated(std::string text) {
  alternate_case(text.data());
  return text;
}

std::string query() { return html_escaped(ranked_mode ? ranked.query : keyword_value); }

// A place in the keyword search: 0 when it lists nothing, empty while its
// header is written (before the first hit is known).
std::string keyword_place_text() {
  if (!keyword_listing) return "0";
  return keyword_hit_shown() ? std::to_string(keyword_place()) : "";
}

// The keyword search knows no total: it stays empty there.
std::string hits() { return ranked_mode ? std::to_string(ranked.total) : ""; }

std::string first() {
  if (ranked_mode) return std::to_string(ranked.first_place);
  return std::to_string(keyword_listing ? keyword_first_place() : 0);
}

std::string last() { return ranked_mode ? std::to_string(ranked.last_place) : keyword_place_text(); }
std::string rank() { return ranked_mode ? std::to_string(ranked.place) : keyword_place_text(); }

std::string hit_title() {
  if (!any_hit_shown()) return "";
  const std::string title = hit_shown() ? ranked.hit.title : record_text(pagedat::title, pagedat::text_width);
  return html_escaped(blank(title) ? hit_address() : title);
}

std::string link() { return any_hit_shown() ? html_escaped(link_encoded(hit_address())) : ""; }

std::string excerpt() {
  if (hit_shown()) return highlighted(ranked.hit.excerpt);
  return keyword_hit_shown() ? html_escaped(get_text(page_record, pagedat::excerpt, pagedat::excerpt_width)) : "";
}

std::string size() { return any_hit_shown() ? size_for_people(get_u32(page_record, pagedat::file_size)) : ""; }

std::string date() { return any_hit_shown() ? iso_date(get_u16(page_record, pagedat::file_date)) : ""; }
std::string action() { return html_escaped(file_part(search_path)); }
std::string site() { return ranked_mode ? html_escaped(ranked.site) : ""; }
std::string previous_page_url() { return html_escaped(previous_url()); }
std::string next_page_url() { return html_escaped(next_url()); }

std::string previous_link() {
  if (!has_previous_page()) return "";
  return "<a class=\"prev\" rel=\"prev\" href=\"" + html_escaped(previous_url()) + "\">&laquo; Previous</a>";
}

std::string next_link() {
  std::string href;
  if (has_next_page()) {
    href = html_escaped(next_url());
  } else if (!ranked_mode && keyword_next_stored) {
    href = text_variable_value("QS_WURLNEXT");  // escaped for an attribute already
  } else {
    return "";
  }
  return "<a class=\"next\" rel=\"next\" href=\"" + href + "\">Next &raquo;</a>";
}

struct variable_row {
  const char* name;
  ::text_variable_routine routine;
};

// In registration order.
constexpr variable_row rows[] = {
    {"QS_WQUERY", handed_out<query>},
    {"QS_WHITS", handed_out<hits>},
    {"QS_WFIRST", handed_out<first>},
    {"QS_WLAST", handed_out<last>},
    {"QS_WRANK", handed_out<rank>},
    {"QS_WHTITLE", handed_out<hit_title>},
    {"QS_WLINK", handed_out<link>},
    {"QS_WEXCERPT", handed_out<excerpt>},
    {"QS_WKSIZE", handed_out<size>},
    {"QS_WISODATE", handed_out<date>},
    {"QS_WACTION", handed_out<action>},
    {"QS_WSITEQ", handed_out<site>},
    {"QS_WPREVURL", handed_out<previous_page_url>},
    {"QS_WNEXTURL", handed_out<next_page_url>},
    {"QS_WPREVLINK", handed_out<previous_link>},
    {"QS_WNEXTLINK", handed_out<next_link>},
};
static_assert(std::size(rows) == ranked_variable_count);

std::string ranked_keyword() { return html_escaped(ranked.query); }
std::string alternated_ranked_keyword() { return html_escaped(alternated(ranked.query)); }
std::string ranked_next_page() { return html_escaped(next_url()); }
std::string alternated_ranked_next_page() { return html_escaped(alternated(next_url())); }

}  // namespace

void register_ranked_variables() {
  for (const variable_row& row : rows) add_text_variable(row.name, row.routine);
}

// The alternate case goes before the escaping, so that no entity gets its
// letters changed.
const char* ranked_keyword_value(bool alternate) {
  return alternate ? handed_out<alternated_ranked_keyword>() : handed_out<ranked_keyword>();
}

const char* ranked_next_page_value(bool alternate) {
  return alternate ? handed_out<alternated_ranked_next_page>() : handed_out<ranked_next_page>();
}

}  // namespace qs
