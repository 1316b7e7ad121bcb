// The path split of the walk.
#include "indexer/page_path.h"

#include "host/text.h"

PageLocation split_page_path(std::string_view path, std::size_t server_path_length,
                             std::string_view domain) {
  std::size_t n = std::min(server_path_length, path.size());
  std::size_t split = path.find('\\', n + 1);
  if (split == std::string_view::npos) split = n;
  PageLocation location;
  location.dos_directory.assign(path.substr(0, split));
  location.file_name.assign(path.substr(split));
  location.site_url.assign(domain);
  location.site_url.append(path.substr(n, split - n));
  for (char& c : location.site_url) c = c == '\\' ? '/' : lower_char(c);
  return location;
}

bool fits(const PageLocation& location) {
  return location.dos_directory.size() < location_field_width &&
         location.file_name.size() < location_field_width &&
         location.site_url.size() < location_field_width;
}
