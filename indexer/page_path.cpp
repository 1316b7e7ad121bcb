// The path split of the walk.
#include "indexer/page_path.h"

#include "common/path_forms.h"

// Cuts a path in two by position and checks the pieces against the stored width: with length 6,
// C:\WEB\docs\a.htm splits at 11 into C:\WEB\docs and \a.htm, while C:\WEB\a.htm splits at 6 and
// adds nothing to the domain.
page_location split_page_path(std::string_view path, std::size_t server_path_length, std::string_view domain) {
  std::size_t n = std::min(server_path_length, path.size());
  std::size_t split = path.find('\\', n + 1);
  if (split == std::string_view::npos) split = n;
  page_location location;
  location.dos_directory.assign(path.substr(0, split));
  location.file_name.assign(path.substr(split));
  location.site_url.assign(domain);
  location.site_url.append(path.substr(n, split - n));
  to_url_form(location.site_url);
  return location;
}

bool fits(const page_location& location) {
  return location.dos_directory.size() < location_field_width && location.file_name.size() < location_field_width &&
         location.site_url.size() < location_field_width;
}
