// The ranked search's query: what a browser form sent, decoded, and cut into
// the terms of a full-text query.
//
// Pure code.
#pragma once

#include <string>
#include <string_view>

#include "index/fulltext.h"

// A query-string value as a browser form sends it: "+" is a blank, %XX a
// byte; the bytes are then read as UTF-8, every invalid sequence and every
// control character (NUL included) becoming a blank.
std::string decode_form_value(std::string_view value);

// The terms of a decoded query: words separated by blanks, "quoted phrases",
// word* for a prefix, -word or -"phrase" to exclude. A word keeps its inner
// punctuation (pg_dump, 9.6, e-mail), which the full-text file matches as a
// phrase of its parts; parentheses and stray quotes around it are removed.
// An unclosed quote runs to the end. A prefix of fewer than 3 characters
// (code points) is taken as a whole word: "a*" finds the word "a", because a
// prefix that short matches most of the index and costs a search far more
// than any other query. A term left without a letter or digit
// (a lone "*", "-", ":", quote or parenthesis) is dropped. Engine words such
// as AND, OR, NOT and NEAR are plain words here.
fulltext_query parse_ranked_query(std::string_view query);
