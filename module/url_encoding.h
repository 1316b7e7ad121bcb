// Percent-encoding of the links the searches write into their pages.
// All work on bytes, so a UTF-8 character becomes one %XX per byte.
#pragma once

#include <string>
#include <string_view>

namespace qs {

// A query-string value: every byte except the unreserved characters
// (A-Z a-z 0-9 - . _ ~) as %XX, so "&", "=", "+" and "#" in a query survive.
std::string form_encoded(std::string_view value);

// A page's address: its separators (/ : ? & = and the like) kept, and every
// byte that would break or change a link as %XX: controls, blanks,
// " < > \ ^ ` { | }, "%" and "#" (both literal in a file name), and all
// bytes from 0x7F up.
std::string link_encoded(std::string_view url);

// A piece of a keyword-search link (a file name, a site, a stored keyword):
// only the bytes that could end an attribute or are no URL character at all
// as %XX: controls, blanks, " ' < > ` and all bytes from 0x7F up. Everything
// else, "\" and "%" included, is kept, so that the link of an ordinary page
// stays as it has always been written.
std::string attribute_safe(std::string_view piece);

// True when attribute_safe gives piece back as it is (most names).
bool attribute_safe_already(std::string_view piece);

}  // namespace qs
