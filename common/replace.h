// Replacing a pattern in a text in place, the way every caller in the system
// rewrites its buffers (option texts, page chunks, URLs, start pages).
//
// Patterns match case-blind (ASCII letters only, as in host/text.h). A text
// of `replace_limit` characters or more is never changed: callers rely on
// that to leave a full page chunk alone. An empty old pattern matches
// nowhere, so a replace loop over it always ends.
//
// REQUIRES of every call: text, old_text and new_text are zero-terminated;
// new_text and old_text do not overlap text.
#pragma once

#include <cstddef>

// Texts this long or longer are left unchanged by every call below.
inline constexpr std::size_t replace_limit = 16382;

// Replaces the first occurrence of old_text in text, searching from the start,
// by new_text; the rest of the text moves to follow it.
// Success: true, text changed. Failure: false and text unchanged when the text
// has replace_limit characters or more, or old_text does not occur.
// REQUIRES: the buffer of text holds at least
// strlen(text) - strlen(old_text) + strlen(new_text) + 1 bytes. Use the sized
// form below whenever the caller cannot promise that.
bool replace_first(char* text, const char* old_text, const char* new_text);

// As above, but never writes at or past text + size: when the result and its
// terminating zero would not fit in size bytes the text is left unchanged and
// the result is false.
// REQUIRES: strlen(text) < size.
bool replace_first(char* text, std::size_t size, const char* old_text, const char* new_text);

// Replaces every occurrence: the text ends exactly as calling the sized
// replace_first above until it returns false would leave it, so a match
// that only appears through a replacement is replaced too ("%2525" with
// "%25" -> "%" becomes "%"), and replacing stops once the text reaches
// replace_limit characters or the next result would not fit in size bytes.
// One pass over the text: time linear in its length plus the replacements
// made, each costing the length of the two patterns.
// When new_text is old_text itself (case-blind), where that loop would
// never end, the first occurrence is replaced once.
// Result: the number of replacements made.
// REQUIRES: strlen(text) < size.
std::size_t replace_all(char* text, std::size_t size, const char* old_text, const char* new_text);
