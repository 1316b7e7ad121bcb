// What a run tells a script: a progress line every few seconds off a
// terminal, and one summary line at the end (printed and logged).
#pragma once

#include <string>

// Starts the run's clock.
void start_run_report();

// Off a terminal, prints a progress line when some seconds have passed since
// the last one (or the start). Cheap enough to call for every entry.
void report_progress();

// "Summary: N pages seen, N indexed, N unchanged, N removed, N skipped,
// N keywords, S seconds".
std::string summary_line();
