// ring_format: the module's printf-style formatting into its ten rotating
// 240-byte buffers (qs::format_buffers).
//
// Each call formats into the buffer after the one used last (after the tenth,
// the first again) and returns it, so a result stays unchanged until ten more
// results have been taken. Results are writable: callers convert them in place
// within their length. A result longer than 239 characters is cut to 239.
// Allocates nothing; one thread (the host's).
//
// REQUIRES: format is the module's own constant text; texts from a request,
// an option or the index go in as "%s" arguments.
#pragma once

namespace qs {

char* ring_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The next ring buffer, emptied, for a caller that fills it itself
// (qs::format_buffer_size bytes).
char* next_format_buffer();

}  // namespace qs
