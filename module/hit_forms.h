// How the ranked search's pages show a hit's size and date.
#pragma once

#include <cstdint>
#include <string>

namespace qs {

// A file size for people: "812 bytes" below 1 KB, whole kilobytes below
// 1 MB ("12 KB"), then megabytes and gigabytes with one decimal ("3.4 MB").
// A kilobyte is 1,024 bytes.
std::string size_for_people(std::uint32_t bytes);

// A packed DOS date (day bits 0-4, month 5-8, years since 1980 9-15) as
// YYYY-MM-DD.
std::string iso_date(std::uint16_t dos_date);

}  // namespace qs
