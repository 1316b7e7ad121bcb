#include "module/request.h"

#include <cstdio>
#include <cstring>

#include "common/replace.h"
#include "host/dos_files.h"
#include "host/dos_find.h"
#include "host/host_text.h"
#include "host/text.h"
#include "host/web.h"
#include "module/lifecycle.h"
#include "module/page_writer.h"
#include "module/ranked_search.h"
#include "module/search.h"
#include "module/serve.h"
#include "module/state.h"
#include "module/text_variables.h"

namespace qs {

namespace {

struct escape {
  const char* code;
  const char* text;
};

constexpr escape escape_table[] = {
    {"%22", ""},  {"%23", "#"}, {"%24", "$"}, {"%25", "%"}, {"%26", "&"}, {"%27", "'"}, {"%28", "("},
    {"%29", ")"}, {"%2A", "*"}, {"%2B", "+"}, {"%2C", ","}, {"%2D", "-"}, {"%2E", "."}, {"%2F", "/"},
    {"%3A", ":"}, {"%3B", ";"}, {"%3C", "<"}, {"%3D", "="}, {"%3E", ">"}, {"%3F", "?"}, {"%40", "@"},
};

struct query_field {
  const char* name;
  char* value;
  std::size_t limit;
};

// The start page's markers, filled in this order; QS_USE_LAST, for the
// shipped start page, comes after the original ones.
constexpr const char* start_page_markers[] = {
    "QS_WITIME",   "QS_WIDATE",    "QS_WPAGES",  "QS_WKEYWORDS", "QS_WKWSIZE",  "QS_WKWMAX",  "QS_USE_EVER",
    "QS_USE_YEAR", "QS_USE_MONTH", "QS_USE_DAY", "QS_USE_TIME",  "QS_USE_DATE", "QS_USE_KEY", "QS_USE_IP",
    "ZQ_WITIME",   "ZQ_WIDATE",    "ZQ_WPAGES",  "ZQ_WKEYWORDS", "ZQ_WKWSIZE",  "ZQ_WKWMAX",  "QS_USE_LAST",
};

char file_path[module_path_size];

// Copies text into a buffer of size bytes; false, nothing copied, when it
// does not fit whole.
bool copy_whole(char* buffer, std::size_t size, const char* text) {
  const std::size_t length = std::strlen(text);
  if (length >= size) return false;
  std::memcpy(buffer, text, length + 1);
  return true;
}

void slashes_to_backslashes(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '/') *text = '\\';
  }
}

// A file name taken from a URL names one file of its directory: no
// wildcard that the directory search would expand, and no "." or "..".
bool plain_file_name(const char* name) {
  return name[0] != '\0' && std::strpbrk(name, "*?") == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

void fill_markers() {
  char marker[32];
  for (const char* name : start_page_markers) {
    std::snprintf(marker, sizeof marker, "[%%%%%s%%%%]", name);
    const char* value = text_variable_value(name);
    replace_all(page_buffer, page_buffer_size, marker, value ? value : "");
  }
}

// The start page's path: the web root and the URL's path (its query
// dropped), with backslashes. False when it would not fit or could climb
// out of the web root.
bool start_page_path() {
  const std::size_t path_length = std::strcspn(request_copy, "?");
  const int length =
      std::snprintf(file_path, module_path_size, "%s%.*s", web_root, static_cast<int>(path_length), request_copy);
  if (length < 0 || static_cast<std::size_t>(length) >= module_path_size) return false;
  slashes_to_backslashes(file_path);
  return std::strstr(file_path + std::strlen(web_root), "..") == nullptr && std::strpbrk(file_path, "*?") == nullptr;
}

}  // namespace

void decode_escapes(char* text, std::size_t size) {
  for (const escape& entry : escape_table) {
    // Every escape begins with "%": once none is left, no entry can match.
    if (std::strchr(text, '%') == nullptr) return;
    replace_all(text, size, entry.code, entry.text);
  }
}

void split_request_values() {
  query_field keys[] = {
      {"KeyWord=", keyword_value, 9},
      {"Site=", site_value, 118},
      {"Index=", index_value, 9},
      {"Look=", look_value, 9},
  };
  std::size_t starts[4] = {};
  bool found[4] = {};
  for (int i = 0; i < 4; ++i) {
    std::memset(keys[i].value, 0, request_value_size);
    if (const auto after = find_after(request_copy, keys[i].name)) {
      starts[i] = *after;
      found[i] = true;
    }
  }
  // All keys end the value before them before any value is taken.
  for (int i = 0; i < 4; ++i) {
    if (found[i]) request_copy[starts[i] - std::strlen(keys[i].name)] = '\0';
  }
  for (int i = 0; i < 4; ++i) {
    if (!found[i]) continue;
    std::strncpy(keys[i].value, request_copy + starts[i], keys[i].limit);
    for (const char* end : {"?", "&", "+"}) {
      if (char* cut = std::strpbrk(keys[i].value, end)) *cut = '\0';
    }
  }
}

bool is_graphic_url(const char* url) {
  return (contains_text(url, "QS_WWW\\") || contains_text(url, "QS_WWW/")) &&
         (contains_text(url, ".GIF") || contains_text(url, ".JPG") || contains_text(url, ".BMP"));
}

bool serve_graphic(const char* url) {
  // A graphic URL longer than the copy would lose the end of its name.
  if (!copy_whole(request_copy, request_copy_size, url)) return false;
  slashes_to_backslashes(request_copy);
  const char* name = file_part(request_copy);
  const int length = std::snprintf(file_path, module_path_size, "%s\\%s", graphics_directory, name);
  const bool fits = length >= 0 && static_cast<std::size_t>(length) < module_path_size;
  file_find entry;
  if (fits && plain_file_name(name) && find_file(entry, file_path, 0) && serve_file(file_path, entry.size)) return true;
  audit_entry("Graphic Not Found", fits ? file_path : request_copy);
  return false;
}

bool serve_start_page() {
  if (!start_page_path()) return false;
  file_find entry;
  if (!find_file(entry, file_path, dos_attribute_archive) || entry.size >= page_buffer_size) return false;
  std::FILE* page = open_stream(file_path, "rb");
  if (page == nullptr) return false;
  std::memset(page_buffer, 0, page_buffer_size);
  std::fread(page_buffer, 1, page_buffer_size - 1, page);
  std::fclose(page);

  fill_markers();
  if (contains_text(page_buffer, "</body>")) replace_first(page_buffer, page_buffer_size, "</body>", credit_footer);

  std::FILE* out = create_page_stream();
  if (out == nullptr) return false;
  serve_page(out, {page_buffer, std::strlen(page_buffer) + 1});  // with its zero byte
  channel_label("WG Scoutex Start Page", 'R', 0x1F);
  return true;
}

int handle_web_request(const char* url) {
  if (log_requests) audit_entry(url, "");
  if (is_graphic_url(url)) {
    if (serve_graphic(url)) return 1;
    return previous_web_hook(url);
  }
  // A ranked query may be long: the URL's length does not count.
  if (ranked_mode && contains_text(url, search_path) && !url_matches(url, start_page)) {
    if (ranked_search_request(url) == 1) return 1;
    return previous_web_hook(url);
  }
  if (std::strlen(url) > request_copy_size - 1) return previous_web_hook(url);
  if (!contains_text(url, search_path) && !url_matches(url, start_page)) return previous_web_hook(url);
  std::memset(request_copy, 0, request_copy_size);
  std::strcpy(request_copy, url);

  if (url_matches(request_copy, start_page)) {
    if (serve_start_page()) return 1;
    return previous_web_hook(url);
  }
  decode_escapes(request_copy, request_copy_size);
  split_request_values();
  if (search_request(url) == 1) return 1;
  return previous_web_hook(url);
}

}  // namespace qs
