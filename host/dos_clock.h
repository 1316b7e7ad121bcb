// The clock: the one source of "now" for the DOS programs and the host.
//
// Log lines, the indexer's time limit, usage counters and the audit trail
// all read this clock, so a test can move every one of them together. It is
// the host's local time, unless the environment variable DOS_CLOCK
// ("2026-12-31 23:50:00", local time) was set when the clock was first read:
// then it starts at that instant and runs on in real time from there.
// A DOS_CLOCK that cannot be read as that form is ignored.
// Safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "host/dos_date.h"

// Now, as year, month, day, hour, minute, second.
dos_date_time clock_now();

// Now, packed (see host/dos_date.h).
std::uint16_t clock_date();
std::uint16_t clock_time();

// Display forms of packed values: "22-DEC-26" ("%02d-%s-%02d": day,
// three-letter month, year modulo 100) and "13:45:02" (two-second steps,
// so the seconds are always even). An out-of-range month shows as "???".
std::string date_text(std::uint16_t date);
std::string time_text(std::uint16_t time);
