// The named character references of HTML that real pages use: all of
// Latin-1, the typographic ones, Greek, and the mathematical symbols and
// arrows of HTML 4.
#pragma once

#include <cstddef>
#include <string_view>

struct entity_entry {
  std::string_view name;
  char32_t code_point;
  bool bare;  // also read without the closing ';', as browsers do for old names
};

inline constexpr std::size_t longest_entity_name = 8;  // "thetasym"

// The entity of that name (case counts); nullptr when there is none.
const entity_entry* find_entity(std::string_view name);
