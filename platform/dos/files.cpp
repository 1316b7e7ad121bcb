// Files by DOS path, with DOS text mode layered on binary host streams.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>

#include "host/dos_files.h"
#include "host/dos_path.h"
#include "platform/dos/resolve.h"

namespace {

constexpr char ctrl_z = 26;

struct text_stream {
  std::FILE* file;
  bool ended;  // a Ctrl-Z was met: nothing after it is ever read
};

ssize_t read_text(void* cookie, char* buffer, std::size_t size) {
  auto* text = static_cast<text_stream*>(cookie);
  // Loop so that a chunk made only of carriage returns is not taken for the end.
  while (!text->ended) {
    std::size_t got = std::fread(buffer, 1, size, text->file);
    if (got == 0) return std::ferror(text->file) ? -1 : 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == ctrl_z) {
        text->ended = true;
        break;
      }
      if (buffer[i] != '\r') buffer[kept++] = buffer[i];
    }
    if (kept > 0) return static_cast<ssize_t>(kept);
  }
  return 0;
}

ssize_t write_text(void* cookie, const char* buffer, std::size_t size) {
  auto* text = static_cast<text_stream*>(cookie);
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (buffer[i] != '\n') continue;
    if (std::fwrite(buffer + start, 1, i - start, text->file) != i - start ||
        std::fwrite("\r\n", 1, 2, text->file) != 2)
      return -1;
    start = i + 1;
  }
  if (std::fwrite(buffer + start, 1, size - start, text->file) != size - start) return -1;
  return static_cast<ssize_t>(size);
}

int close_text(void* cookie) {
  auto* text = static_cast<text_stream*>(cookie);
  int result = std::fclose(text->file);
  delete text;
  return result;
}

struct open_mode {
  std::string host;  // binary fopen mode
  bool text = false;
};

// Accepts r, w or a, then "+", "b" and "t" in any order, each at most once.
std::optional<open_mode> parse_mode(const char* mode) {
  if (mode == nullptr || mode[0] == '\0' || std::strchr("rwa", mode[0]) == nullptr) return std::nullopt;
  open_mode parsed;
  bool plus = false, binary = false;
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    bool& seen = *c == '+' ? plus : *c == 'b' ? binary : parsed.text;
    if (std::strchr("+bt", *c) == nullptr || seen) return std::nullopt;
    seen = true;
  }
  if ((binary && parsed.text) || (plus && parsed.text)) return std::nullopt;
  parsed.host = std::string(1, mode[0]) + (plus ? "+" : "") + "b";
  return parsed;
}

std::optional<std::string> resolve(const char* path) {
  std::optional<std::string> host = path != nullptr ? host_path(path) : std::nullopt;
  if (!host) errno = ENOENT;
  return host;
}

}  // namespace

bool make_directory(const char* path) {
  std::optional<std::string> host = resolve(path);
  return host && mkdir(host->c_str(), 0777) == 0;
}

bool delete_file(const char* path) {
  std::optional<std::string> host = resolve(path);
  return host && unlink(host->c_str()) == 0;
}

bool file_exists(const char* path) {
  std::optional<resolved_path> resolved = path != nullptr ? resolve_dos_path(path) : std::nullopt;
  if (!resolved || resolved->kind == entry_kind::missing) return false;
  // The sweep asks this for every page: a kind resolution already learnt
  // spares a second look.
  if (resolved->kind != entry_kind::unknown) return resolved->kind == entry_kind::regular;
  struct stat info;
  return stat(resolved->path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* open_stream(const char* path, const char* mode) {
  std::optional<open_mode> parsed = parse_mode(mode);
  if (!parsed) {
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* file = nullptr;
  // Opening without creating tries the names as given first: a file the
  // host opens for every request is then spared the walk that checks each
  // step of its path.
  if (mode[0] == 'r' && path != nullptr) {
    std::optional<std::string> literal = literal_host_path(path);
    if (literal) file = std::fopen(literal->c_str(), parsed->host.c_str());
  }
  if (file == nullptr) {
    std::optional<std::string> host = resolve(path);
    if (!host) return nullptr;
    file = std::fopen(host->c_str(), parsed->host.c_str());
  }
  if (file == nullptr || !parsed->text) return file;
  auto* text = new text_stream{file, false};
  cookie_io_functions_t calls{read_text, write_text, nullptr, close_text};
  const char* text_mode = mode[0] == 'r' ? "r" : mode[0] == 'w' ? "w" : "a";
  std::FILE* stream = fopencookie(text, text_mode, calls);
  if (stream == nullptr) close_text(text);
  return stream;
}

bool end_file_here(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
  const int descriptor = fileno(stream);
  const long end = std::ftell(stream);
  struct stat info;
  if (descriptor < 0 || end < 0 || fstat(descriptor, &info) != 0) return false;
  // Cutting to the size the file already has still costs a metadata update.
  return info.st_size <= end || ftruncate(descriptor, end) == 0;
}

int print_stream(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = std::vfprintf(stream, format, arguments);
  va_end(arguments);
  return result;
}
