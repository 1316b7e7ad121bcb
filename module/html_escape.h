// HTML escaping of values that come from outside (a request's keyword, site
// and URL, the stored last search word, a page's title, name and excerpt)
// before they are put into a page, so that a decoded "%3Cscript%3E" or a page
// named "\"><svg ...>" is shown as text and never becomes markup.
//
// The five characters & < > " ' become &amp; &lt; &gt; &quot; &#39;; every
// other byte is copied. A result that does not fit is cut before the
// character that would overflow, never inside an entity.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qs {

// Appends the first `length` characters of text to out, which holds `used`
// characters in a buffer of `size` bytes, escaped when `escape` is set and
// copied as they are otherwise; keeps out zero-terminated. Returns the new
// length; when it is less than all would need, the text was cut.
// REQUIRES: used < size; text does not overlap out.
std::size_t append_html(char* out, std::size_t used, std::size_t size, const char* text, std::size_t length,
                        bool escape);

// The escaped text into out (size bytes, zero-terminated); returns out.
// REQUIRES: size >= 1; text and out do not overlap.
char* escape_html(const char* text, char* out, std::size_t size);

// For texts of any length (the ranked search's values): the escaped text
// appended to out, or returned whole.
void append_escaped(std::string& out, std::string_view text);
std::string html_escaped(std::string_view text);

}  // namespace qs
