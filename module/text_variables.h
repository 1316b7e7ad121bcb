// The module's 62 text variables: 27 QS_W (search, current hit, index,
// settings), 8 QS_USE_ (usage record) and 27 ZQ_W (the QS_W values in
// alternating letter case), registered with the host at start-up in that
// order.
//
// A routine reads the module state as it is at the moment of the call; some
// convert a record field or option text in place (URL or DOS form, the title's
// "<" and ">", the ZQ_W alternating case), and such a conversion holds until
// the buffer is next filled. Values that came from a request (keyword, site,
// the stored last search word, an unknown site in a NOSITE reply) or from the
// indexed tree (titles, file names, paths, sites, excerpts) are handed out
// HTML-escaped, after any case conversion, in a ring_format buffer (the
// excerpt in one of its own); inside a link (QS_WFURL, QS_WURLNEXT,
// QS_WURLHOME) they are first percent-encoded where they could end the
// attribute. Ordinary names (letters, digits, . - _ / \) come out unchanged.
#pragma once

#include "host/textvars.h"

namespace qs {

inline constexpr int text_variable_count = 62;

// Registers all 62 with add_text_variable, in order, after them the ranked
// search's (module/ranked_variables.h), and last QS_USE_LAST: the last
// search's word (HTML-escaped), date and time, "<word> on <date> at <time>",
// or "no searches yet" before the first result page was counted.
void register_text_variables();

// Converts text in place from its first character: the 1st, 3rd, 5th ...
// character to upper case, the others to lower case (the ZQ_W twins' form);
// returns text.
char* alternate_case(char* text);

// Name and routine of variable i (0..61) in registration order.
const char* text_variable_name(int i);
::text_variable_routine text_variable(int i);

// The routine of one of the 62, or of QS_USE_LAST, by name (case-blind), or
// nullptr.
::text_variable_routine find_text_variable(const char* name);

// The text of a variable by name, or nullptr when there is no such variable.
const char* text_variable_value(const char* name);

}  // namespace qs
