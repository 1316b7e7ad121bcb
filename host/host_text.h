// The host's text services for modules: the response head's line ends, the
// audit trail, numbers as text. (Dates and times as text: host/dos_clock.h.)
//
// Concurrency: host thread only.
#pragma once

#include <cstdint>
#include <string>

// The mode head_text_step applies to a response head: each line feed
// becomes CR LF, as HTTP wants.
extern std::uint16_t host_text_word;

// The text converted by mode: with host_text_word, every "\n" not already
// preceded by "\r" becomes "\r\n"; any other mode returns it unchanged.
// nullptr counts as "". The result is meant as the format of append_output
// (host/web.h), so '%' in it stays as it stands.
std::string head_text_step(const char* text, std::uint16_t mode);

// Adds an entry to the audit trail: the host's file AUDIT.TXT in its
// directory (date, time, summary, detail on one line) and a line on the
// host console. Both texts are written exactly as given, never used as a
// format ("%s" is written as "%s"); control characters in them (line
// breaks, escapes) become blanks, so an entry stays one plain line.
// nullptr counts as "". While the web server runs, entries are written in
// batches: each reaches the file within about a second, and every entry
// made before an orderly stop or a fatal error is written.
void audit_entry(const char* summary, const char* detail);

// value in decimal, "0" to "4294967295".
std::string long_text(std::uint32_t value);
