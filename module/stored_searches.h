// The searches kept in StoreDat for their next-page links, and what keeps
// that file small in long service: its writes are committed at the host's
// commit point, so that other programs see them and the log is folded, and
// the searches kept are bounded in number and in age. A link to a search no
// longer kept starts that search afresh from its own values, as after a
// restart.
#pragma once

#include <cstdint>

namespace qs {

// At most this many searches are kept; storing one more removes the oldest.
inline constexpr std::uint32_t stored_search_limit_default = 100'000;
inline std::uint32_t stored_search_limit = stored_search_limit_default;  // tests set it lower

// Adds search_state to StoreDat, then removes the lowest-numbered searches
// beyond stored_search_limit.
void store_search_state();

// Removes the searches stored more than a day before the given packed DOS
// date and time (now, for the daily cleanup).
void remove_day_old_searches(std::uint16_t date, std::uint16_t time);

// The host's commit point (slot 2, many times a second): commits what was stored or
// removed since the last one.
void commit_stored_searches();

}  // namespace qs
