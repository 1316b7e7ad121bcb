// A page file's bytes as UTF-8, by the page's charset: a byte-order mark,
// else <meta charset> or http-equiv within the first 4 KB; without one (or
// with one not known), UTF-8 when the bytes are valid, else Windows-1252.
//
// Pure code.
#pragma once

#include <string>
#include <string_view>

// The page as UTF-8: a view of bytes when they already are (the common case,
// no copy), else a view of storage, which then holds the converted text.
std::string_view page_as_utf8(std::string_view bytes, std::string& storage);

// A byte read as Windows-1252 (its five unassigned bytes keep their C1
// code); browsers read numeric references to 0x80 .. 0x9F so too.
char32_t windows_1252(unsigned char b);

// ASCII helpers of the page readers.
bool is_ascii_alnum(char c);
// Where needle (lower case) starts in haystack, ASCII case-blind; npos when nowhere.
std::size_t find_blind(std::string_view haystack, std::string_view needle, std::size_t from = 0);
