// Files of the document directory for requests no module handles. Names are
// found case-blind through the DOS layer, as on the BBS machine; the result
// must stay inside the directory after every link is followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/dos_path.h"
#include "host/text.h"
#include "platform/wghost/services.h"

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The target's path, percent escapes decoded; none when an escape is bad.
std::optional<std::string> decoded_path(const std::string& target) {
  const std::string path = target.substr(0, target.find_first_of("?#"));
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    if (i + 2 >= path.size() || hex_value(path[i + 1]) < 0 || hex_value(path[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
    i += 2;
  }
  return out;
}

// The path's components; none when one would step out of the directory or
// could mean something else to the DOS layer (a drive, a backslash, a
// hidden name, a zero byte).
std::optional<std::vector<std::string>> safe_components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part.front() == '.' || part.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return std::nullopt;
    parts.push_back(part);
  }
  return parts;
}

bool inside(const fs::path& path, const fs::path& root) {
  auto at = path.begin();
  for (auto part = root.begin(); part != root.end(); ++part, ++at) {
    if (at == path.end() || *at != *part) return false;
  }
  return true;
}

// HTML pages carry the site's charset (WEBCHARS) unless it is empty.
std::string content_type(const fs::path& file) {
  static const struct {
    const char* extension;
    const char* type;
  } types[] = {{".htm", "text/html"},       {".html", "text/html"},      {".txt", "text/plain"},
               {".css", "text/css"},        {".js", "text/javascript"},  {".gif", "image/gif"},
               {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".png", "image/png"},
               {".bmp", "image/bmp"},       {".ico", "image/x-icon"},    {".svg", "image/svg+xml"},
               {".pdf", "application/pdf"}, {".zip", "application/zip"}, {".xml", "text/xml"}};
  const std::string extension = file.extension().string();
  for (const auto& entry : types) {
    if (!same_text(extension.c_str(), entry.extension)) continue;
    const std::string& charset = host_settings().html_charset;
    if (std::string_view(entry.type) == "text/html" && !charset.empty())
      return std::string(entry.type) + "; charset=" + charset;
    return entry.type;
  }
  return "application/octet-stream";
}

// The real path of a host path (every link followed); none when it does
// not exist.
std::optional<fs::path> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  fs::path result(real);
  std::free(real);
  return result;
}

// The document directory's real path. The host directory does not move
// while the host runs, so it is worked out once, as soon as it exists.
std::optional<fs::path> known_root;

std::optional<fs::path> document_root() {
  if (!known_root) {
    if (const std::optional<std::string> root_host = host_path(host_settings().document_directory)) {
      known_root = real_path(*root_host);
    }
  }
  return known_root;
}

// An open file ready to send: its stream and size.
struct open_file {
  std::FILE* stream = nullptr;
  std::uint64_t size = 0;
};

enum class opened { file, directory, nothing };

// Opens a real path for serving: a regular file, or says it is a
// directory. Opened without waiting, so that a pipe or device put in the
// directory cannot stall the host thread; only a regular file is kept.
opened open_regular(const fs::path& path, open_file& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return opened::nothing;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return S_ISDIR(info.st_mode) ? opened::directory : opened::nothing;
  }
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    ::close(fd);
    return opened::nothing;
  }
  file.stream = stream;
  file.size = static_cast<std::uint64_t>(info.st_size);
  return opened::file;
}

// A directory's index page, when it has one of the usual names.
std::optional<fs::path> index_page(const fs::path& directory) {
  std::error_code error;
  for (const char* index : {"index.htm", "index.html", "default.htm"}) {
    for (const auto& entry : fs::directory_iterator(directory, error)) {
      if (same_text(entry.path().filename().string().c_str(), index) && entry.is_regular_file(error)) {
        return entry.path();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void forget_document_root() { known_root.reset(); }

host_response static_response(const host_request& request) {
  const std::optional<std::string> path = decoded_path(request.target);
  if (!path) return error_response(400, request);
  const std::optional<std::vector<std::string>> parts = safe_components(*path);
  if (!parts) return error_response(403, request);

  std::string dos_path = host_settings().document_directory;
  for (const std::string& part : *parts) dos_path += "\\" + part;
  const std::optional<fs::path> root = document_root();
  const std::optional<std::string> file_host = host_path(dos_path);
  if (!root || !file_host) return error_response(404, request);

  // Confinement is checked on the real path, every link followed; the file
  // opened is that real path.
  std::optional<fs::path> real = real_path(*file_host);
  if (!real) return error_response(404, request);
  if (!inside(*real, *root)) return error_response(403, request);
  open_file file;
  opened found = open_regular(*real, file);
  if (found == opened::directory) {
    const std::optional<fs::path> index = index_page(*real);
    real = index ? real_path(index->string()) : std::nullopt;
    if (!real) return error_response(404, request);
    if (!inside(*real, *root)) return error_response(403, request);
    found = open_regular(*real, file);
  }
  if (found != opened::file) return error_response(404, request);

  host_response response;
  response.keep_alive = request.client_keep_alive;
  response.head = host_head(200, content_type(*real).c_str(), file.size, request, response.keep_alive);
  owned_stream stream(file.stream);
  if (!request.head_only) response.body = std::move(stream);
  return response;
}
