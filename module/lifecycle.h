// The module's life in the host: the exported entry and the routines it hands
// over in its module record.
//
// Start-up (_INIT__QS_WWW) runs once, before any request: options, buffers,
// usage record, text variables, the index files opened read-only (created
// empty when missing), a fresh StoreDat, and handle_web_request installed in
// the web server's request hook. From then on the host calls one routine at a
// time; shutdown_routine puts the previous hook back, closes the files and
// saves the usage record.
#pragma once

#include "host/module.h"

extern "C" void _INIT__QS_WWW();

namespace qs {

// The record enrolled with the host; its name (the title of QS_WWW.MDF, at
// most 24 characters) also keys the usage record.
extern ::module_record module_entry;

// Module record slot 2, many times a second: the commit point of the stored
// searches, and the index's figures read again when the indexer has written
// a newer index. Returns 0.
int idle_routine();

// Module record slot 7, once a day after the date changed: removes the
// stored searches older than a day and resets the usage counters of the day
// (and month, year). Returns 0.
int daily_cleanup();

// Module record slot 9, once when the host shuts down. Returns 0.
int shutdown_routine();

// The request routine (defined with the request dispatch): the URL as the web
// server passes it; nonzero when handled, otherwise previous_web_hook's result.
int handle_web_request(const char* url);

}  // namespace qs
