// Text variables by name. Lookups happen for every reference of every page
// a module writes, so names are kept in a hash map under their upper-case
// form (names are compared case-blind).
#include "platform/wghost/text_variables.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "host/text.h"
#include "host/textvars.h"

namespace {

constexpr std::size_t longest_name = 31;

std::unordered_map<std::string, text_variable_routine>& registry() {
  static std::unordered_map<std::string, text_variable_routine> variables;
  return variables;
}

std::string folded(const char* name, std::size_t length) {
  std::string key(name, length);
  for (char& c : key) c = upper_char(c);
  return key;
}

}  // namespace

void add_text_variable(const char* name, text_variable_routine routine) {
  if (name == nullptr || routine == nullptr) return;
  const std::size_t length = std::strlen(name);
  if (length == 0 || length > longest_name) return;
  registry()[folded(name, length)] = routine;
}

std::size_t put_text_reference(const char* text, std::string& out) {
  if (text[0] != text_reference_mark || text[1] != 'N' || text[2] == '\0') return 0;
  const char* name = text + 3;
  const char* end = std::strchr(name, text_reference_mark);
  if (end == nullptr || end == name || static_cast<std::size_t>(end - name) > longest_name) return 0;
  const auto found = registry().find(folded(name, static_cast<std::size_t>(end - name)));
  if (found == registry().end()) return 0;
  const char* value = found->second();
  if (value != nullptr) out += value;
  return static_cast<std::size_t>(end - text) + 1;
}

const char* expand_text_variables(const char* text) {
  static std::string result;
  std::string expanded;
  if (text != nullptr) {
    std::size_t at = 0;
    while (text[at] != '\0') {
      const std::size_t used = text[at] == text_reference_mark ? put_text_reference(text + at, expanded) : 0;
      if (used == 0) expanded += text[at++];
      at += used;
    }
  }
  // Built aside first: text may be the previous result.
  result = std::move(expanded);
  return result.c_str();
}

void clear_text_variables() { registry().clear(); }
