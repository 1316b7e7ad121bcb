/*
 * Rebuilds a response head line by line, adding a charset to HTML content-type lines and keeping
 * each line's ending.
 */
#include "module/response_charset.h"

#include "host/text.h"

namespace qs {

namespace {

bool html_type_without_charset(const std::string& line) {
  constexpr std::string_view name = "Content-Type:";
  if (!begins_with(line.c_str(), name.data())) return false;
  const std::size_t value = line.find_first_not_of(" \t", name.size());
  // A value that is empty or all blanks gives npos, tested before it serves as an offset.
  return value != std::string::npos && begins_with(line.c_str() + value, "text/html") &&
         !contains_text(line.c_str(), "charset");
}

}  // namespace

std::string with_utf8_charset(std::string_view head) {
  std::string out;
  out.reserve(head.size() + 16);
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos) end = head.size();
    std::string line(head.substr(at, end - at));
    const bool carriage_return = !line.empty() && line.back() == '\r';
    // Taken off so that the suffix lands before the carriage return, not after it.
    if (carriage_return) line.pop_back();
    if (html_type_without_charset(line)) line += "; charset=utf-8";
    out += line;
    if (carriage_return) out += '\r';
    if (end < head.size()) out += '\n';
    // After a last line without a newline this is head.size() + 1, which ends the loop.
    at = end + 1;
  }
  return out;
}

}  // namespace qs
