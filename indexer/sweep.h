// The stale-page sweep: before the walk, every stored page whose file is
// gone, whose directory holds NOSEARCH.FLG or that the filters now exclude
// is removed from the index. The page file alone says what to check.
#pragma once

#include <cstdint>

// Visits every page record present at its start once, in location order,
// even while it deletes; stops between pages when the time is up or ESC
// was pressed.
void sweep_stale_pages();

// Removes the page and every page whose location begins with the page's
// directory (letters in any case): its subdirectories, and siblings whose
// names begin with the directory's name.
void delete_subtree_references(std::uint32_t page_number);
