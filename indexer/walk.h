// The depth-first walk of the web-page tree: every file that passes the
// filters goes to index_page, directory by directory, entries in the order
// the directory search gives them (sorted names), so a run is reproducible.
// With more than one parse thread (parse_threads), a second walk of the same
// tree lists the files ahead for the read-ahead, and the run's walk takes
// its directory searches instead of searching again; it shows and counts
// nothing.
#pragma once

// Walks one directory (a DOS path) and everything below it. A directory
// holding NOSEARCH.FLG is left out with all below it. A directory whose path
// is longer than 120 characters is skipped with a log line, and the walk goes
// on with the rest. Stops between entries when the time is up or ESC was
// pressed. Each directory is entered once, however many links lead to it;
// a linked directory whose real place is outside the tree is left out, and
// a linked file is never indexed under the link's name.
void scan_directory(const char* directory);
