// Conversions are interpreted here, not by printf, because formats come
// from option files that an operator edits and arguments from web requests:
// a stray "%n" or a missing argument must never reach the C library.
#include "platform/wghost/text_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/wghost/text_variables.h"

namespace {

// Widths beyond this are a typing error in an option text, not a layout.
constexpr std::size_t widest_field = 4096;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t read_number(const char* text, std::size_t& at) {
  std::size_t value = 0;
  while (is_digit(text[at])) {
    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(text[at] - '0'), widest_field);
    ++at;
  }
  return value;
}

// Appends one conversion starting at format[at] == '%'; returns the number
// of format bytes it used.
std::size_t put_conversion(const char* format, std::size_t at, const char* const*& next_arg, const char* const* end_arg,
                           std::string& out) {
  std::size_t i = at + 1;
  if (format[i] == '%') {
    out += '%';
    return 2;
  }
  bool left = false;
  while (std::strchr("-+ #0", format[i]) != nullptr && format[i] != '\0') {
    left = left || format[i] == '-';
    ++i;
  }
  const std::size_t width = read_number(format, i);
  std::size_t precision = std::string::npos;
  if (format[i] == '.') {
    ++i;
    precision = read_number(format, i);
  }
  while (format[i] != '\0' && std::strchr("hlLqjzt", format[i]) != nullptr) ++i;
  if (!std::isalpha(static_cast<unsigned char>(format[i]))) {
    // Not a conversion: the '%' stands for itself.
    out += '%';
    return 1;
  }
  const char* arg = "";
  if (next_arg != end_arg) {
    arg = *next_arg != nullptr ? *next_arg : "";
    ++next_arg;
  }
  std::string value(arg, std::min(std::strlen(arg), precision));
  if (value.size() < width) {
    std::string pad(width - value.size(), ' ');
    value = left ? value + pad : pad + value;
  }
  out += value;
  return i + 1 - at;
}

}  // namespace

std::string format_texts(const char* format, output_args args, bool expand_references) {
  std::string out;
  if (format == nullptr) return out;
  const char* const* next_arg = args.begin();
  std::size_t at = 0;
  while (format[at] != '\0') {
    if (format[at] == '%') {
      at += put_conversion(format, at, next_arg, args.end(), out);
    } else if (expand_references && format[at] == text_reference_mark) {
      const std::size_t used = put_text_reference(format + at, out);
      if (used == 0) out += format[at++];
      at += used;
    } else {
      out += format[at++];
    }
  }
  return out;
}
