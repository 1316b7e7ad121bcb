#include "common/path_forms.h"

#include <cstring>

#include "host/text.h"

char* to_url_form(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    *c = lower_char(*c);
    if (*c == '\\') *c = '/';
  }
  return text;
}

char* to_dos_form(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    *c = upper_char(*c);
    if (*c == '/') *c = '\\';
  }
  return text;
}

char* directory_of(const char* path) {
  static char directory[120];
  const std::size_t length = strnlen(path, sizeof directory - 1);
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  if (char* last = std::strrchr(directory, '\\')) *last = '\0';
  return directory;
}
