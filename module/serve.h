// Handing a finished file to the web server as the reply to the current
// request, and the channel's page file that start pages and result pages
// are written to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace qs {

// Longest DOS path the module builds for a file it writes or serves.
inline constexpr std::size_t module_path_size = 120;  // 119 characters + zero

// The current channel's page file, "<web_root>\QS_WWW\<channel>.TMP", into
// path (module_path_size bytes). False, path emptied, when it would be
// longer than 119 characters: such a file is never written.
bool page_file_path(char* path);

// Opens the current channel's page file at its start for writing, made
// when missing; nullptr when it cannot be made.
std::FILE* create_page_stream();

// Writes page into a stream from create_page_stream, ends the file there
// and closes it, then serves page: a response head (option 31 with its size
// and the date) when the request's protocol asks for one, and the page's
// bytes, which are the file's, handed over from memory.
void serve_page(std::FILE* stream, std::string_view page);

// Serves an open stream of size bytes from its start: it becomes the reply
// body, a response head (option 31 with the size and the date) goes first
// when the request's protocol asks for one, and the channel is set to send.
// The module never closes the body stream; the web server does.
// REQUIRES: stream is open.
void serve_stream(std::FILE* stream, std::uint32_t size);

// Serves the existing file at path (size bytes, from its directory entry).
// False, nothing sent, when it cannot be opened: a head promising its size
// with no body to follow would leave the client waiting.
bool serve_file(const char* path, std::uint32_t size);

}  // namespace qs
