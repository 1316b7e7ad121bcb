// The index's figures that pages show (QS_WPAGES, QS_WKEYWORDS, QS_WIDATE,
// QS_WITIME): read when the index is opened, and read again when the
// indexer has since written a newer index, so that a running host shows it
// without a restart.
#pragma once

namespace qs {

// Counts the keyword and page files and takes the index's date and time
// from the keyword file's directory entry, or from the clock when the
// keyword file was just created empty. REQUIRES: both files open.
void read_index_figures(bool keyword_file_created);

// At the host's idle calls: reads the figures again when the keyword file's
// date, time or size differ from when they were last read, and at every call
// for a few seconds after. Cheap when nothing changed.
void refresh_index_figures();

}  // namespace qs
