// What the ranked search knows about the page it is writing, for its text
// variables (module/ranked_variables.h) and the response head.
//
// One request at a time on the host's thread, as the rest of the module
// state; every ranked request sets it afresh before it writes anything.
#pragma once

#include <cstdint>
#include <string>

#include "index/fulltext.h"

namespace qs {

struct ranked_page_state {
  bool replying = false;          // a ranked reply is being made: its head names UTF-8
  std::string query;              // as the visitor typed it (decoded form value)
  std::string site;               // the request's Site value, decoded
  int set = 0;                    // template set index 0..9
  std::uint32_t offset = 0;       // place of the page's first hit asked for, from 0
  std::uint32_t total = 0;        // matching pages
  std::uint32_t first_place = 0;  // places (from 1) of the first and last hit shown; 0 when none
  std::uint32_t last_place = 0;
  std::uint32_t place = 0;  // the current hit's place, from 1; 0 before the first
  fulltext_hit hit;         // the current hit (the last one once the lines are written)
};

inline ranked_page_state ranked;

}  // namespace qs
