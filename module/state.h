// The module's long-lived state: everything start-up sets and the request
// routines, text variables, daily cleanup and shutdown read.
//
// Flat on purpose: the host calls the module one routine at a time on its
// single thread, so there is exactly one search, one page being written and
// one set of buffers at any moment, and nothing here is locked.
//
// Ownership: start-up (module/lifecycle.cpp) fills every value and sizes every
// buffer; request handling only overwrites buffer contents and never
// allocates. The usage record is changed by module/usage.cpp alone. Nothing is
// freed while the module runs; only a second start in the same process (the
// tests make one) lets go of the texts of the first.
//
// Everything lives in namespace qs so that no name of the module can bind to
// a host symbol of the same name inside the host process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/web.h"
#include "index/keyed_file.h"
#include "index/records.h"

struct option_file;

namespace qs {

// Fixed buffer sizes (record layouts: index/records.h for KeyDat, PageDat,
// DomainDat, StoreDat; module/usage.h for the usage record).
inline constexpr std::size_t keyword_record_size = 19;
inline constexpr std::size_t page_record_size = 814;
inline constexpr std::size_t domain_record_size = 124;
inline constexpr std::size_t search_state_size = 149;
inline constexpr std::size_t keyword_key_size = 15;  // keyword[11] + site number
inline constexpr std::size_t usage_record_size = 92;
inline constexpr std::size_t request_copy_size = 121;  // 120 characters + zero
inline constexpr std::size_t request_value_size = 120;
inline constexpr std::size_t page_buffer_size = 16383;  // 16,382 characters + zero
inline constexpr std::size_t format_buffer_size = 240;
inline constexpr int format_buffer_count = 10;
inline constexpr int template_set_count = 10;

static_assert(keyword_record_size == keydat::size);
static_assert(page_record_size == pagedat::size);
static_assert(domain_record_size == domaindat::size);
static_assert(search_state_size == storedat::size);
static_assert(keyword_key_size == keydat::word_site_key_size);

// --- Options (read once at start-up; texts are private writable copies,
// because QS_WKGRPATH and ZQ_WDEFPAG convert them in place) ---
inline option_file* module_options = nullptr;  // "QS_WWW.MCV", open until shutdown
inline char* search_path = nullptr;            // option 11
inline int max_hits[template_set_count] = {};  // options 12..21
inline int max_hits_largest = 0;
inline char* default_site = nullptr;        // option 26
inline int default_set = 0;                 // option 24 minus 1: 0..9
inline char* graphics_directory = nullptr;  // option 23, one trailing '\' or '/' dropped
inline char* index_directory = nullptr;     // option 4, one trailing '\' dropped
inline int min_keyword_length = 2;          // option 5
inline bool sets_selectable = false;        // option 25
inline char* start_page = nullptr;          // option 22
inline bool log_requests = false;           // option 27
inline bool log_lifecycle = false;          // option 28
inline bool log_searches = false;           // option 29
inline bool ranked_mode = false;            // option 122, when the file has it

// --- The web server's settings ---
inline char* web_root = nullptr;  // GALWEBD.MCV option 11
inline char* web_home = nullptr;  // web_home_path without one leading '/'

// --- Handles, counts, index date ---
inline int module_number = 0;  // kept, not used
inline keyed_file* keyword_file = nullptr;
inline keyed_file* page_file = nullptr;
inline keyed_file* domain_file = nullptr;
inline keyed_file* search_state_file = nullptr;
inline keyed_file* fulltext_file = nullptr;  // QS_WWWF.DAT, ranked mode only
inline std::uint32_t keyword_count = 0;
inline std::uint32_t page_count = 0;
inline std::uint16_t index_time = 0;
inline std::uint16_t index_date = 0;
inline web_request_routine previous_web_hook = nullptr;

// --- Record buffers: raw record bytes, read with the index/ accessors ---
inline std::uint8_t page_record[page_record_size] = {};
inline std::uint8_t keyword_record[keyword_record_size] = {};
inline std::uint8_t search_state[search_state_size] = {};
inline std::uint8_t domain_record[domain_record_size] = {};
inline std::uint8_t keyword_key[keyword_key_size] = {};
inline std::uint8_t usage_record[usage_record_size] = {};

// The keyword search's result page being written, for the hit variables it
// shares with the ranked search: whether it lists hits (its header is written
// before the first), the hits listed so far, and whether its next page was
// stored (the WWWNEXT text follows). Reset by every search.
inline bool keyword_listing = false;
inline int keyword_hits_listed = 0;
inline bool keyword_next_stored = false;

// --- Request buffers (zero-terminated texts) ---
inline char request_copy[request_copy_size] = {};
inline char keyword_value[request_value_size] = {};
inline char site_value[request_value_size] = {};
inline char index_value[request_value_size] = {};
inline char look_value[request_value_size] = {};

// max_hits_largest + 1 page numbers, sized at start-up.
inline std::vector<std::uint32_t> shown_pages;

// The start page and expanded template texts.
inline char page_buffer[page_buffer_size] = {};

// ring_format's buffers (module/ring_format.h) and the one used last.
inline char format_buffers[format_buffer_count][format_buffer_size] = {};
inline int last_format_buffer = format_buffer_count - 1;

// Numbers the StoreDat records; the first stored search gets 2.
inline std::uint32_t last_search_number = 1;

}  // namespace qs
