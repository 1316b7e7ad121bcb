// Files of the document directory for requests no module handles. Names are
// found case-blind through the DOS layer, as on the BBS machine; the result
// must stay inside the directory after every link is followed.
#include <cstdio>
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

const char* content_type(const fs::path& file) {
  static const struct {
    const char* extension;
    const char* type;
  } types[] = {{".htm", "text/html"},       {".html", "text/html"},       {".txt", "text/plain"},
               {".css", "text/css"},        {".js", "text/javascript"},   {".gif", "image/gif"},
               {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},      {".png", "image/png"},
               {".bmp", "image/bmp"},       {".ico", "image/x-icon"},     {".svg", "image/svg+xml"},
               {".pdf", "application/pdf"}, {".zip", "application/zip"},  {".xml", "text/xml"}};
  const std::string extension = file.extension().string();
  for (const auto& entry : types) {
    if (same_text(extension.c_str(), entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

// The file to serve for a resolved path: the path itself, or a directory's
// index page.
std::optional<fs::path> servable_file(const fs::path& found) {
  std::error_code error;
  if (fs::is_regular_file(found, error)) return found;
  if (!fs::is_directory(found, error)) return std::nullopt;
  for (const char* index : {"index.htm", "index.html", "default.htm"}) {
    for (const auto& entry : fs::directory_iterator(found, error)) {
      if (same_text(entry.path().filename().string().c_str(), index) && entry.is_regular_file(error)) {
        return entry.path();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

host_response static_response(const host_request& request) {
  const std::optional<std::string> path = decoded_path(request.target);
  if (!path) return error_response(400, request);
  const std::optional<std::vector<std::string>> parts = safe_components(*path);
  if (!parts) return error_response(403, request);

  const std::string& root_dos = host_settings().document_directory;
  std::string dos_path = root_dos;
  for (const std::string& part : *parts) dos_path += "\\" + part;
  const std::optional<std::string> root_host = host_path(root_dos);
  const std::optional<std::string> file_host = host_path(dos_path);
  if (!root_host || !file_host) return error_response(404, request);

  std::error_code error;
  const fs::path root = fs::canonical(*root_host, error);
  if (error) return error_response(404, request);
  const fs::path resolved = fs::canonical(*file_host, error);
  if (error) return error_response(404, request);
  const std::optional<fs::path> file = servable_file(resolved);
  if (!file) return error_response(404, request);
  const fs::path real = fs::canonical(*file, error);
  if (error || !inside(real, root)) return error_response(403, request);

  std::FILE* stream = std::fopen(real.c_str(), "rb");
  if (stream == nullptr) return error_response(404, request);
  const std::uintmax_t size = fs::file_size(real, error);
  if (error) {
    std::fclose(stream);
    return error_response(404, request);
  }
  host_response response;
  response.keep_alive = request.client_keep_alive;
  response.head = host_head(200, content_type(real), size, request, response.keep_alive);
  if (request.head_only) {
    std::fclose(stream);
  } else {
    response.body = stream;
  }
  return response;
}
