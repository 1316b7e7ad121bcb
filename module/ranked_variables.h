// The text variables of the ranked search, registered after the 62 of the
// keyword search: the query, hit counts and range, the current hit's place,
// title, link, excerpt, size and date, the form's action and site, and the
// previous and next page links.
//
// Every value is escaped for the HTML context its name is meant for, and
// has a buffer of its own sized to it (a ranked title, excerpt or URL can
// be far longer than a ring_format buffer); it stays valid until the same
// variable is asked again. In the keyword search the hit's rank, title,
// link, excerpt, size and date come from the page record, the first and
// last place from the stored search's page (the last is empty while the
// header is written), and QS_WNEXTLINK links the stored next page; it knows
// no total, so QS_WHITS is empty. The rest are empty there ("0" for the
// numbers), except QS_WQUERY (the keyword) and QS_WACTION.
#pragma once

#include "host/textvars.h"

namespace qs {

inline constexpr int ranked_variable_count = 16;

// Registers the 16 with add_text_variable, in order.
void register_ranked_variables();

// What QS_WKEYWORD and QS_WURLNEXT (and, alternate, their ZQ_W twins) show
// in ranked mode: the query, and the next page's link as QS_WNEXTURL.
const char* ranked_keyword_value(bool alternate);
const char* ranked_next_page_value(bool alternate);

}  // namespace qs
