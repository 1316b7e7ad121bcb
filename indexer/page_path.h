// How a walked file's path becomes the three stored location fields of its
// page record: the site's DOS directory, the file below it, the site's URL.
#pragma once

#include <string>
#include <string_view>

// Widths of the stored fields; each holds one character less.
inline constexpr std::size_t location_field_width = 120;

struct page_location {
  std::string dos_directory;  // server path + first-level directory
  std::string file_name;      // the rest, beginning with "\"
  std::string site_url;       // domain + "/" + first-level directory, URL form
};

// Splits path (DOS form, below server_path of length n) at the first "\" at
// or after position n + 1 (none: at n). Texts are kept whole: fits() tells
// whether they can be stored.
page_location split_page_path(std::string_view path, std::size_t server_path_length, std::string_view domain);

// True when every field holds at most 119 characters, so nothing is stored cut.
bool fits(const page_location& location);
