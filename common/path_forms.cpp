/*
 * Maps paths byte by byte in place, so their length never changes, and copies out the directory
 * part of a path.
 */
#include "common/path_forms.h"

#include <cstring>

#include "host/text.h"

namespace {

char url_char(char c) { return c == '\\' ? '/' : lower_char(c); }

char dos_char(char c) { return c == '/' ? '\\' : upper_char(c); }

}  // namespace

char* to_url_form(char* text) {
  for (char* c = text; *c != '\0'; ++c) *c = url_char(*c);
  return text;
}

char* to_dos_form(char* text) {
  for (char* c = text; *c != '\0'; ++c) *c = dos_char(*c);
  return text;
}

std::string& to_url_form(std::string& text) {
  for (char& c : text) c = url_char(c);
  return text;
}

std::string& to_dos_form(std::string& text) {
  for (char& c : text) c = dos_char(c);
  return text;
}

char* directory_of(const char* path) {
  static char directory[120];
  // Reads at most 119 bytes, leaving room for the zero; a longer path is cut before its last "\"
  // is looked for.
  const std::size_t length = strnlen(path, sizeof directory - 1);
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  if (char* last = std::strrchr(directory, '\\')) *last = '\0';
  return directory;
}
