// The indexer's log: QS_WWWE.LOG in the current directory, one line per
// event, "date, time: text". A log that cannot be opened drops the line.
#pragma once

inline constexpr const char* run_log_name = "QS_WWWE.LOG";

// Appends "DD-MON-YY, HH:MM:SS: text" and a line feed. text is plain text.
void log_line(const char* text);
