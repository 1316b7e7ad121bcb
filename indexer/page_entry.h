// A page's entry in the full-text file of the ranked search: its text, the
// words of its URL path and its site, under its page number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "indexer/page_fulltext.h"
#include "indexer/page_path.h"

// An entry is made from a page's first bytes up to this bound, which keeps
// the indexer's memory bounded whatever a page's size.
inline constexpr std::size_t entry_bytes_limit = std::size_t{4} << 20;

// Appends bytes to kept, as far as the bound leaves room.
void keep_entry_bytes(std::string& kept, std::string_view bytes);

// Stores the page's entry (replacing one of the same number), from the
// page's bytes or from the text they were decoded into (page_full_text).
// REQUIRES: the full-text file is open.
void add_page_entry(std::uint32_t page_number, std::uint32_t site_number, const page_location& location,
                    std::string_view bytes);
void add_page_text(std::uint32_t page_number, std::uint32_t site_number, const page_location& location,
                   page_text_parts text);

// The entry of a page already indexed whose entry is missing (the file was
// switched on, or a crash came between the two files' commits): made from
// the page's file at path; nothing when it cannot be read.
void restore_page_entry(const char* path, std::uint32_t page_number, const page_location& location);
