// The option reader: compiled option files served by number.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "host/dos_files.h"
#include "host/fatal.h"
#include "host/options.h"
#include "host/text.h"
#include "platform/wghost/option_bytes.h"
#include "platform/wghost/option_format.h"

struct option_file {
  std::string path;  // as opened, for the error texts
  std::vector<compiled_option> options;
};

namespace {

option_file* current_file = nullptr;
std::vector<option_file*> selected_before;  // one entry per pending select
std::vector<char> text_buffer;
std::size_t text_size = 16384;

bool is_bare_name(const char* name) { return std::strpbrk(name, "\\/:") == nullptr; }

// A bare name is taken from MCVPATH's directory when it is there, else from
// the current directory: a program that found its file in the current
// directory must then open that same file. The MCVPATH path is the one
// named when the file is in neither place.
std::string lookup_path(const char* name) {
  const char* directory = std::getenv("MCVPATH");
  if (!is_bare_name(name) || !directory || !*directory) return name;
  std::string path = directory;
  if (path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
  path += name;
  if (!file_exists(path.c_str()) && file_exists(name)) return name;
  return path;
}

[[noreturn]] void option_fault(const std::string& before, int n, const std::string& after) {
  fatal_error((before + std::to_string(n) + after).c_str());
}

const compiled_option& option_at(int n) {
  if (!current_file) fatal_error("INIMSG NOT CALLED");
  if (n < 1 || std::size_t(n) > current_file->options.size())
    option_fault("NO OPTION ", n, " IN " + current_file->path);
  return current_file->options[n - 1];
}

std::string_view value_of(const compiled_option& o) { return std::string_view(o.text).substr(o.value_offset); }

// What may stand around a numeric option's number.
constexpr std::string_view option_blanks = " \t\r\n";

// A decimal number with blanks around it and an optional sign; none for
// anything else.
std::optional<long long> parse_number(std::string_view s) {
  const leading_number number = read_leading_number(s, option_blanks);
  if (!number.has_digits || number.rest.find_first_not_of(option_blanks) != std::string_view::npos) return std::nullopt;
  return number.value;
}

char* text_into_buffer(int n) {
  const std::string& text = option_at(n).text;
  std::size_t length = std::min(text.size(), text_size - 1);
  // Only the text and its zero are written: a result page reads a template
  // per hit line, and clearing the whole buffer each time was most of its cost.
  if (text_buffer.size() != text_size) text_buffer.assign(text_size, '\0');
  std::memcpy(text_buffer.data(), text.data(), length);
  text_buffer[length] = '\0';
  return text_buffer.data();
}

}  // namespace

option_file* open_option_file(const char* name) {
  std::string path = lookup_path(name);
  auto bytes = read_file_bytes(path.c_str());
  if (!bytes) fatal_error(("CANNOT FIND \"" + path + "\"").c_str());
  auto options = decode_option_file(*bytes);
  if (!options) fatal_error(("DAMAGED OPTION FILE \"" + path + "\"").c_str());
  current_file = new option_file{path, std::move(*options)};
  return current_file;
}

void select_option_file(option_file* file) {
  selected_before.push_back(current_file);
  current_file = file;
}

void reselect_option_file() {
  if (selected_before.empty()) fatal_error("RESELECT WITHOUT SELECT");
  current_file = selected_before.back();
  selected_before.pop_back();
}

void close_option_file(option_file* file) {
  if (!file) return;
  if (current_file == file) current_file = nullptr;
  for (option_file*& remembered : selected_before)
    if (remembered == file) remembered = nullptr;
  delete file;
}

int option_number(int n, int low, int high) {
  const compiled_option& o = option_at(n);
  auto value = parse_number(value_of(o));
  if (!value) option_fault("ERROR IN NUMERIC OPT ", n, " IN " + current_file->path);
  if (*value < low || *value > high) option_fault("NUMERIC OPT ", n, " IN " + current_file->path + " OUT OF RANGE");
  return static_cast<int>(*value);
}

bool option_yes_no(int n) {
  std::string_view value = value_of(option_at(n));
  const char first = value.empty() ? '\0' : upper_char(value[0]);
  if (first != 'Y' && first != 'N') option_fault("ERROR IN YES/NO OPTION ", n, " IN " + current_file->path);
  return first == 'Y';
}

char* option_string(int n) {
  std::string_view value = option_at(n).text;
  char* copy = static_cast<char*>(std::malloc(value.size() + 1));
  if (!copy) out_of_memory();
  std::memcpy(copy, value.data(), value.size());
  copy[value.size()] = '\0';
  return copy;
}

char* option_text(int n) { return text_into_buffer(n); }

int option_count() {
  if (!current_file) fatal_error("INIMSG NOT CALLED");
  return static_cast<int>(current_file->options.size());
}

char* option_text_variant(int n) { return text_into_buffer(n); }

void set_option_text_size(int bytes) { text_size = bytes < 1 ? 1 : std::size_t(bytes); }
