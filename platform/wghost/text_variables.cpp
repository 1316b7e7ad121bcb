// Text variables by name. Lookups happen for every reference of every page
// a module writes, so names are kept in a hash map under their upper-case
// form (names are compared case-blind), and a text expanded again and again
// can be prepared once so that it needs no lookups at all.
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

// Changes with every registration and clearing; a prepared text of another
// version looks its names up again. Never 0, the version of no preparation.
std::uint64_t registry_version = 1;

struct found_reference {
  text_variable_routine routine = nullptr;  // nullptr: no reference here
  std::size_t length = 0;
};

// The complete reference to a registered name that text starts with.
found_reference reference_at(const char* text) {
  if (text[0] != text_reference_mark || text[1] != 'N' || text[2] == '\0') return {};
  const char* name = text + 3;
  const char* end = std::strchr(name, text_reference_mark);
  if (end == nullptr || end == name || static_cast<std::size_t>(end - name) > longest_name) return {};
  const auto found = registry().find(upper_text({name, static_cast<std::size_t>(end - name)}));
  if (found == registry().end()) return {};
  return {found->second, static_cast<std::size_t>(end - text) + 1};
}

// Walks text in order: literal(begin, end) for each run that stands as it
// is between two references (an 0x01 that starts no reference is part of its
// run), reference(routine) for each reference.
template <typename Literal, typename Reference>
void walk_references(const char* text, Literal literal, Reference reference) {
  const char* run = text != nullptr ? text : "";
  const char* search = run;
  while (const char* mark = std::strchr(search, text_reference_mark)) {
    const found_reference found = reference_at(mark);
    if (found.routine == nullptr) {
      search = mark + 1;
      continue;
    }
    literal(run, mark);
    reference(found.routine);
    run = search = mark + found.length;
  }
  literal(run, run + std::strlen(run));
}

void put_value(text_variable_routine routine, std::string& out) {
  if (const char* value = routine()) out += value;
}

}  // namespace

void add_text_variable(const char* name, text_variable_routine routine) {
  if (name == nullptr || routine == nullptr) return;
  const std::size_t length = std::strlen(name);
  if (length == 0 || length > longest_name) return;
  registry()[upper_text({name, length})] = routine;
  ++registry_version;
}

std::size_t put_text_reference(const char* text, std::string& out) {
  const found_reference found = reference_at(text);
  if (found.routine == nullptr) return 0;
  put_value(found.routine, out);
  return found.length;
}

const char* expand_text_variables(const char* text) {
  // Two buffers that keep their room between calls (every template of every
  // page comes through here): text may be the previous result, so the new
  // one is built in the other and the two change places.
  static std::string result;
  static std::string expanded;
  expanded.clear();
  walk_references(
      text, [](const char* begin, const char* end) { expanded.append(begin, end); },
      [](text_variable_routine routine) { put_value(routine, expanded); });
  result.swap(expanded);
  return result.c_str();
}

prepared_text prepare_text(const char* text) {
  prepared_text prepared;
  prepared.text = text != nullptr ? text : "";
  prepared.registry_version = registry_version;
  const char* start = prepared.text.c_str();
  std::vector<prepared_text::piece>& pieces = prepared.pieces;
  walk_references(
      start,
      [&](const char* begin, const char* end) {
        if (begin == end) return;
        pieces.push_back({static_cast<std::size_t>(begin - start), static_cast<std::size_t>(end - start), nullptr});
      },
      [&](text_variable_routine routine) {
        pieces.push_back({0, 0, routine});
      });
  return prepared;
}

void append_expanded(prepared_text& text, std::string& out) {
  if (text.registry_version != registry_version) text = prepare_text(text.text.c_str());
  for (const prepared_text::piece& piece : text.pieces) {
    if (piece.routine != nullptr) {
      put_value(piece.routine, out);
    } else {
      out.append(text.text, piece.begin, piece.end - piece.begin);
    }
  }
}

void clear_text_variables() {
  registry().clear();
  ++registry_version;
}
