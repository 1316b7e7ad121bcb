// The web request routine and the steps it is made of: a graphic from the
// graphics directory, the start page with its markers filled, or a search
// URL decoded and split into its four values. handle_web_request itself is
// declared in module/lifecycle.h, which installs it.
#pragma once

#include <cstddef>

namespace qs {

// Decodes the module's fixed table of percent escapes in text (a buffer of
// size bytes), entry by entry in table order, each entry until it no longer
// occurs; so "%2525" becomes "%" and "%2522" becomes "%22". Escapes not in
// the table (%20 among them) stay as they are.
void decode_escapes(char* text, std::size_t size);

// Splits request_copy into keyword_value, site_value, index_value and
// look_value by the keys "KeyWord=", "Site=", "Index=", "Look=" (case-blind,
// first occurrence each), cut to 9, 118, 9 and 9 characters and each ended
// at its first "?", "&" or "+". request_copy is changed: each key's first
// character becomes the end of whatever stands before it.
void split_request_values();

// Serves a graphic URL ("QS_WWW/" or "QS_WWW\" and ".GIF", ".JPG" or ".BMP")
// from the graphics directory by its file-name part. False when it is none,
// or the file is not there ("Graphic Not Found" in the audit trail).
bool is_graphic_url(const char* url);
bool serve_graphic(const char* url);

// Fills and serves the start page named by request_copy; false when it is
// missing, too large or cannot be read, or its page file cannot be made.
bool serve_start_page();

}  // namespace qs
