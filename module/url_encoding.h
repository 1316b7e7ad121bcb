// Percent-encoding of the links the ranked search writes into its pages.
// Both work on bytes, so a UTF-8 character becomes one %XX per byte.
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

}  // namespace qs
