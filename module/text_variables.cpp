#include "module/text_variables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/path_forms.h"
#include "host/dos_clock.h"
#include "host/host_text.h"
#include "host/text.h"
#include "index/byte_fields.h"
#include "index/records.h"
#include "module/html_escape.h"
#include "module/ranked_variables.h"
#include "module/ring_format.h"
#include "module/state.h"
#include "module/url_encoding.h"
#include "module/usage.h"

namespace qs {

namespace {

// A value before it is handed out: a writable text, which the ZQ_W twins
// convert in place, and the parts of it that came from a request or from the
// indexed tree, which are HTML-escaped on the way out (after the case
// conversion, so that no entity gets its letters alternated).
struct raw_value {
  static constexpr int max_parts = 3;
  char* text = nullptr;
  std::span<char> out;  // where the escaped value goes; empty: the next ring buffer
  std::pair<std::size_t, std::size_t> escaped_parts[max_parts] = {};  // [begin, end)
  int part_count = 0;
};

raw_value plain(char* text) {
  raw_value value;
  value.text = text;
  return value;
}

raw_value escaped(char* text) {
  raw_value value = plain(text);
  value.escaped_parts[0] = {0, std::strlen(text)};
  value.part_count = 1;
  return value;
}

// Where a piece of a joined text comes from: the module's own texts are
// copied; a page's or a request's text is escaped, and inside a link also
// percent-encoded, so that no name can end the attribute it stands in.
enum class piece_from { module, outside, outside_in_link };

// Joins pieces into one ring buffer, remembering which are to be escaped.
// A join longer than the buffer is cut.
struct joined_text {
  raw_value value = plain(next_format_buffer());
  std::size_t used = 0;

  joined_text& add(std::string_view piece, piece_from from = piece_from::module) {
    // A link's piece is copied as it stands unless it has a byte to encode
    // (a hit's link is joined for every hit; most names have none).
    std::string encoded;
    if (from == piece_from::outside_in_link && !attribute_safe_already(piece)) {
      encoded = attribute_safe(piece);
      piece = encoded;
    }
    const std::size_t begin = used;
    used = append_html(value.text, used, format_buffer_size, piece.data(), piece.size(), false);
    if (from != piece_from::module && value.part_count < raw_value::max_parts) {
      value.escaped_parts[value.part_count++] = {begin, used};
    }
    return *this;
  }
};

// A text field of a record as a zero-terminated text that may be converted
// in place: a field filled to its end is cut before its last byte, so that
// no conversion runs past it.
char* field(std::uint8_t* record, int offset, int width) {
  record[offset + width - 1] = 0;
  return reinterpret_cast<char*>(record + offset);
}

char* number_text(long number) { return ring_format("%ld", number); }
char* decimal_text(std::uint32_t number) { return ring_format("%s", long_text(number).c_str()); }
char* date_value(std::uint16_t date) { return ring_format("%s", date_text(date).c_str()); }
char* time_value(std::uint16_t time) { return ring_format("%s", time_text(time).c_str()); }

// The excerpt may fill all 320 bytes without a terminator, more than a
// ring buffer holds, escaped or not.
char excerpt_text[pagedat::excerpt_width + 1];
char escaped_excerpt[pagedat::excerpt_width * 6 + 1];

int search_set() {
  const int set = get_u16(search_state, storedat::set);
  return set < template_set_count ? set : default_set;
}

// ---- QS_W ----

raw_value domain() { return escaped(to_url_form(field(page_record, pagedat::site_url, pagedat::text_width))); }

raw_value path() {
  return escaped(to_dos_form(ring_format("%s%s", field(page_record, pagedat::dos_directory, pagedat::text_width),
                                         field(page_record, pagedat::file_name, pagedat::text_width))));
}

raw_value file_name() { return escaped(to_dos_form(field(page_record, pagedat::file_name, pagedat::text_width))); }
raw_value file_date() { return plain(date_value(get_u16(page_record, pagedat::file_date))); }
raw_value file_time() { return plain(time_value(get_u16(page_record, pagedat::file_time))); }
raw_value file_size() { return plain(decimal_text(get_u32(page_record, pagedat::file_size))); }

raw_value title() {
  char* text = field(page_record, pagedat::title, pagedat::text_width);
  // One character for one: replacing each first occurrence in turn comes
  // to the same text.
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == '<' || *c == '>') *c = '_';
  }
  return escaped(text);
}

raw_value full_url() {
  joined_text link;
  link.add("http://")
      .add(field(page_record, pagedat::site_url, pagedat::text_width), piece_from::outside_in_link)
      .add(field(page_record, pagedat::file_name, pagedat::text_width), piece_from::outside_in_link);
  to_url_form(link.value.text);
  return link.value;
}

raw_value site_url() {
  if (std::strlen(site_value) >= 3) return escaped(to_url_form(ring_format("%s", site_value)));
  return plain(default_site);
}

raw_value excerpt() {
  const std::string_view text = get_text(page_record, pagedat::excerpt, pagedat::excerpt_width);
  std::memcpy(excerpt_text, text.data(), text.size());
  excerpt_text[text.size()] = '\0';
  raw_value value = escaped(excerpt_text);
  value.out = escaped_excerpt;
  return value;
}

raw_value hit_number() {
  return plain(number_text(static_cast<std::int16_t>(get_u16(page_record, pagedat::reserved))));
}

raw_value next_page_url() {
  joined_text link;
  link.add(search_path)
      .add("?Keyword=")
      .add(field(search_state, storedat::keyword, storedat::keyword_width), piece_from::outside_in_link)
      .add("&Site=")
      .add(field(search_state, storedat::site, storedat::site_width), piece_from::outside_in_link)
      .add("&Index=")
      .add(decimal_text(get_u32(search_state, storedat::search_number)));
  to_url_form(link.value.text);
  return link.value;
}

raw_value home_url() {
  joined_text link;
  link.add(web_home, piece_from::outside_in_link);
  to_url_form(link.value.text);
  return link.value;
}

raw_value keyword() { return escaped(keyword_value); }
raw_value graphics_path() { return plain(to_dos_form(graphics_directory)); }
raw_value index_time_text() { return plain(time_value(index_time)); }
raw_value index_date_text() { return plain(date_value(index_date)); }
raw_value search_time() { return plain(time_value(get_u16(search_state, storedat::time))); }
raw_value search_date() { return plain(date_value(get_u16(search_state, storedat::date))); }
raw_value search_page() { return plain(number_text(static_cast<std::int16_t>(get_u16(search_state, storedat::page)))); }
raw_value start_page_name() { return plain(start_page); }
raw_value pages() { return plain(decimal_text(page_count)); }
raw_value keywords() { return plain(decimal_text(keyword_count)); }
raw_value keyword_size() { return plain(number_text(min_keyword_length)); }
raw_value keyword_max() { return plain(number_text(keydat::keyword_width - 1)); }
raw_value lines() { return plain(number_text(max_hits[search_set()])); }
raw_value look() { return plain(number_text(get_u16(search_state, storedat::set) + 1)); }

// ---- QS_USE_ ----

raw_value use_ever() { return plain(decimal_text(get_u32(usage_record, usage::use_ever))); }
raw_value use_year() { return plain(decimal_text(get_u32(usage_record, usage::use_year))); }
raw_value use_month() { return plain(decimal_text(get_u32(usage_record, usage::use_month))); }
raw_value use_day() { return plain(decimal_text(get_u32(usage_record, usage::use_day))); }
raw_value use_time() { return plain(time_value(get_u16(usage_record, usage::use_time))); }
raw_value use_date() { return plain(date_value(get_u16(usage_record, usage::use_date))); }
raw_value use_key() { return escaped(field(usage_record, usage::use_key, usage::use_key_size)); }

raw_value use_ip() {
  const std::uint8_t* ip = usage_record + usage::use_ip;
  return plain(ring_format("%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]));
}

// One variable: its name and its value. A QS_W variable has a ZQ_W twin,
// registered after all of them, with the same value in alternating case.
struct variable_row {
  const char* name;
  raw_value (*value)();
  // In ranked mode the value comes from here instead (the ranked search's
  // keyword and next-page link), so that a template set of the keyword
  // search still works.
  const char* (*ranked_value)(bool alternate) = nullptr;
};

// In registration order: the QS_W variables, then the QS_USE_ ones.
constexpr variable_row rows[] = {
    {"QS_WDOMAIN", domain},
    {"QS_WPATH", path},
    {"QS_WFNAME", file_name},
    {"QS_WFDATE", file_date},
    {"QS_WFTIME", file_time},
    {"QS_WFSIZE", file_size},
    {"QS_WTITLE", title},
    {"QS_WFURL", full_url},
    {"QS_WURL", site_url},
    {"QS_WEXAMPLE", excerpt},
    {"QS_WNUM", hit_number},
    {"QS_WURLNEXT", next_page_url, ranked_next_page_value},
    {"QS_WURLHOME", home_url},
    {"QS_WKEYWORD", keyword, ranked_keyword_value},
    {"QS_WKGRPATH", graphics_path},
    {"QS_WITIME", index_time_text},
    {"QS_WIDATE", index_date_text},
    {"QS_WSTIME", search_time},
    {"QS_WSDATE", search_date},
    {"QS_WSPAGE", search_page},
    {"QS_WDEFPAG", start_page_name},
    {"QS_WPAGES", pages},
    {"QS_WKEYWORDS", keywords},
    {"QS_WKWSIZE", keyword_size},
    {"QS_WKWMAX", keyword_max},
    {"QS_WLINES", lines},
    {"QS_WLOOK", look},
    {"QS_USE_EVER", use_ever},
    {"QS_USE_YEAR", use_year},
    {"QS_USE_MONTH", use_month},
    {"QS_USE_DAY", use_day},
    {"QS_USE_TIME", use_time},
    {"QS_USE_DATE", use_date},
    {"QS_USE_KEY", use_key},
    {"QS_USE_IP", use_ip},
};
constexpr int row_count = static_cast<int>(std::size(rows));

constexpr bool has_twin(const variable_row& row) { return std::string_view(row.name).starts_with("QS_W"); }

constexpr int twin_count = static_cast<int>(std::count_if(std::begin(rows), std::end(rows), has_twin));
static_assert(row_count + twin_count == text_variable_count);

// The row of variable i (0..61) in registration order: the rows, then the
// twins in the order of their rows.
constexpr const variable_row& row_of(int i) {
  if (i < row_count) return rows[i];
  int twin = i - row_count;
  for (const variable_row& row : rows) {
    if (has_twin(row) && twin-- == 0) return row;
  }
  throw "no such variable";  // never a constant: a bad index does not compile
}

constexpr bool is_twin(int i) { return i >= row_count; }

// A twin's name: ZQ in place of the QS.
constexpr std::size_t longest_name = 12;
using name_text = std::array<char, longest_name + 1>;
static_assert(std::all_of(std::begin(rows), std::end(rows),
                          [](const variable_row& row) { return std::string_view(row.name).size() <= longest_name; }));

constexpr std::array<name_text, twin_count> twin_names = [] {
  std::array<name_text, twin_count> names{};
  for (int twin = 0; twin < twin_count; ++twin) {
    const std::string_view name = row_of(row_count + twin).name;
    names[twin] = {'Z', 'Q'};
    name.substr(2).copy(names[twin].data() + 2, longest_name - 2);
  }
  return names;
}();

const char* hand_out(raw_value value, bool alternate) {
  if (alternate) alternate_case(value.text);
  if (value.part_count == 0) return value.text;
  char* out = value.out.empty() ? next_format_buffer() : value.out.data();
  const std::size_t size = value.out.empty() ? format_buffer_size : value.out.size();
  std::size_t used = 0;
  std::size_t from = 0;
  for (int i = 0; i < value.part_count; ++i) {
    const auto [begin, end] = value.escaped_parts[i];
    used = append_html(out, used, size, value.text + from, begin - from, false);
    used = append_html(out, used, size, value.text + begin, end - begin, true);
    from = end;
  }
  append_html(out, used, size, value.text + from, std::strlen(value.text + from), false);
  return out;
}

template <int I>
const char* variable_value() {
  constexpr const variable_row& row = row_of(I);
  if (row.ranked_value != nullptr && ranked_mode) return row.ranked_value(is_twin(I));
  return hand_out(row.value(), is_twin(I));
}

template <std::size_t... I>
constexpr std::array<::text_variable_routine, text_variable_count> all_routines(std::index_sequence<I...>) {
  return {variable_value<I>...};
}

constexpr std::array<::text_variable_routine, text_variable_count> routines =
    all_routines(std::make_index_sequence<text_variable_count>());

// The start page's line about the last search, registered after the
// ranked search's variables: the word, HTML-escaped, with its date and
// time, or that there was none yet.
constexpr const char* last_search_name = "QS_USE_LAST";

const char* last_search() {
  if (get_u32(usage_record, usage::use_ever) == 0) return "no searches yet";
  joined_text line;
  line.add(field(usage_record, usage::use_key, usage::use_key_size), piece_from::outside)
      .add(" on ")
      .add(date_text(get_u16(usage_record, usage::use_date)))
      .add(" at ")
      .add(time_text(get_u16(usage_record, usage::use_time)));
  return hand_out(line.value, false);
}

}  // namespace

char* alternate_case(char* text) {
  for (std::size_t i = 0; text[i] != '\0'; ++i) text[i] = i % 2 == 0 ? upper_char(text[i]) : lower_char(text[i]);
  return text;
}

void register_text_variables() {
  for (int i = 0; i < text_variable_count; ++i) add_text_variable(text_variable_name(i), routines[i]);
  register_ranked_variables();
  add_text_variable(last_search_name, last_search);
}

const char* text_variable_name(int i) { return is_twin(i) ? twin_names[i - row_count].data() : rows[i].name; }

::text_variable_routine text_variable(int i) { return routines[i]; }

::text_variable_routine find_text_variable(const char* name) {
  for (int i = 0; i < text_variable_count; ++i) {
    if (same_text(text_variable_name(i), name)) return routines[i];
  }
  return same_text(last_search_name, name) ? last_search : nullptr;
}

const char* text_variable_value(const char* name) {
  const ::text_variable_routine routine = find_text_variable(name);
  return routine ? routine() : nullptr;
}

}  // namespace qs
