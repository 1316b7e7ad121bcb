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

}  // namespace

void add_text_variable(const char* name, text_variable_routine routine) {
  if (name == nullptr || routine == nullptr) return;
  const std::size_t length = std::strlen(name);
  if (length == 0 || length > longest_name) return;
  registry()[upper_text({name, length})] = routine;
}

std::size_t put_text_reference(const char* text, std::string& out) {
  if (text[0] != text_reference_mark || text[1] != 'N' || text[2] == '\0') return 0;
  const char* name = text + 3;
  const char* end = std::strchr(name, text_reference_mark);
  if (end == nullptr || end == name || static_cast<std::size_t>(end - name) > longest_name) return 0;
  const auto found = registry().find(upper_text({name, static_cast<std::size_t>(end - name)}));
  if (found == registry().end()) return 0;
  const char* value = found->second();
  if (value != nullptr) out += value;
  return static_cast<std::size_t>(end - text) + 1;
}

const char* expand_text_variables(const char* text) {
  // Two buffers that keep their room between calls (every template of every
  // page comes through here): text may be the previous result, so the new
  // one is built in the other and the two change places.
  static std::string result;
  static std::string expanded;
  expanded.clear();
  const char* at = text != nullptr ? text : "";
  while (const char* mark = std::strchr(at, text_reference_mark)) {
    expanded.append(at, mark);
    const std::size_t used = put_text_reference(mark, expanded);
    if (used == 0) expanded += *mark;
    at = mark + (used == 0 ? 1 : used);
  }
  expanded.append(at);
  result.swap(expanded);
  return result.c_str();
}

void clear_text_variables() { registry().clear(); }
