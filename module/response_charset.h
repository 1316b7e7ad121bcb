// The charset of the ranked search's replies: its pages are UTF-8, and a
// browser that is not told guesses an old code page and garbles them.
#pragma once

#include <string>
#include <string_view>

namespace qs {

// The response head with "; charset=utf-8" added to each "Content-Type:
// text/html" line (names and values case-blind) that names no charset yet.
// Other lines, and a head without such a line, stay as they are.
std::string with_utf8_charset(std::string_view head);

}  // namespace qs
