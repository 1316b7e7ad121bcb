// A page's text for the full-text file of the ranked search: the bytes of a
// page file decoded to UTF-8 and cut into title, headings and body, with
// tags, comments, scripts and styles left out and entities decoded.
//
// Pure code: reads nothing but the bytes it is given.
#pragma once

#include <string>
#include <string_view>

struct page_text_parts {
  std::string title;     // the <title> text; empty when the page has none
  std::string headings;  // the text of <h1> .. <h6>, blank-separated
  std::string body;      // all text outside tags (headings included; the title,
                         // scripts, styles and comments not)
};

// The page's charset comes from a byte-order mark, else from <meta charset>
// or <meta http-equiv="Content-Type" content="...; charset=...">; without
// one (or with one not known), UTF-8 when the bytes are valid UTF-8, else
// Windows-1252. Runs of white space and control characters become one blank.
page_text_parts page_full_text(std::string_view bytes);

// The words of a page's path for the full-text file: the path's letters and
// digits, every other character a word break; the extension is left out.
// "/docs/sql-select.html" gives "docs sql select".
std::string url_words(std::string_view path);
