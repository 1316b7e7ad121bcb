// Record layouts of the index files and of the module's search-state file.
//
// Each record is a byte array of fixed size; fields are reached through the
// offsets below with the helpers of index/byte_fields.h. Text fields are
// zero-terminated and zero-filled, so a field of width w holds w-1 characters
// (the page excerpt excepted). Key numbers are those the files are created with
// (index/file_specs.h).
#pragma once

#include <array>
#include <cstdint>

#include "index/byte_fields.h"

// KeyDat (QS_WWWK.DAT): one word of one page.
namespace keydat {
inline constexpr int size = 19;
inline constexpr int page_number = 0;  // u32
inline constexpr int keyword = 4;
inline constexpr int keyword_width = 11;  // at most 10 characters
inline constexpr int site_number = 15;    // u32

inline constexpr int key_page = 0;       // page_number, duplicates
inline constexpr int key_word = 1;       // keyword, duplicates
inline constexpr int key_page_word = 2;  // page_number + keyword, unique
inline constexpr int key_word_site = 3;  // keyword + site_number, duplicates
// A key-3 value: the keyword field followed by the site number.
inline constexpr int word_site_key_size = keyword_width + 4;
}  // namespace keydat
using KeyDat = std::array<std::uint8_t, keydat::size>;
static_assert(keydat::site_number + 4 == keydat::size);

// PageDat (QS_WWWP.DAT): one indexed page.
namespace pagedat {
inline constexpr int size = 814;
inline constexpr int page_number = 0;  // u32
inline constexpr int site_url = 4;
inline constexpr int dos_directory = 124;
inline constexpr int file_name = 244;
inline constexpr int text_width = 120;  // site_url, dos_directory, file_name, title
inline constexpr int file_date = 364;   // u16 packed DOS date
inline constexpr int file_time = 366;   // u16 packed DOS time
inline constexpr int file_size = 368;   // u32
inline constexpr int title = 372;
inline constexpr int reserved = 492;  // u16; the module's hit number in its own copy
inline constexpr int excerpt = 494;
inline constexpr int excerpt_width = 320;  // no terminator when full

inline constexpr int key_page = 0;       // page_number
inline constexpr int key_site_file = 1;  // site_url + file_name
inline constexpr int key_location = 2;   // dos_directory + file_name
}  // namespace pagedat
using PageDat = std::array<std::uint8_t, pagedat::size>;
static_assert(pagedat::excerpt + pagedat::excerpt_width == pagedat::size);
static_assert(pagedat::title + pagedat::text_width == pagedat::reserved);

// DomainDat (QS_WWWD.DAT): one site and its number.
namespace domaindat {
inline constexpr int size = 124;
inline constexpr int site_url = 0;
inline constexpr int site_url_width = 120;
inline constexpr int site_number = 120;  // u32

inline constexpr int key_site = 0;    // site_url
inline constexpr int key_number = 1;  // site_number
}  // namespace domaindat
using DomainDat = std::array<std::uint8_t, domaindat::size>;
static_assert(domaindat::site_number + 4 == domaindat::size);

// StoreDat (QS_WWWS.DAT): a search saved between two of its result pages.
namespace storedat {
inline constexpr int size = 149;
inline constexpr int search_number = 0;   // u32, key 0
inline constexpr int saved_position = 4;  // u32 position in the keyword file
inline constexpr int phase = 8;           // u16: 1 exact, 0 prefix
inline constexpr int site = 10;
inline constexpr int site_width = 120;
inline constexpr int keyword = 130;
inline constexpr int keyword_width = 11;
inline constexpr int date = 141;  // u16 packed DOS date
inline constexpr int time = 143;  // u16 packed DOS time
inline constexpr int page = 145;  // u16
inline constexpr int set = 147;   // u16 template set index 0..9

inline constexpr int key_search = 0;
}  // namespace storedat
using StoreDat = std::array<std::uint8_t, storedat::size>;
static_assert(storedat::set + 2 == storedat::size);
static_assert(storedat::keyword + storedat::keyword_width == storedat::date);
