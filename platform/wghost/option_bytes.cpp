/*
 * Reads whole files and replaces them in one step, for paths given in DOS form. Reading gathers
 * chunks and discards them all if the stream reports an error. Writing fills a temporary file and
 * leaves the target alone until rename_path, which both translates the names and moves the file.
 */
#include "platform/wghost/option_bytes.h"

#include <cstdio>

#include "host/dos_files.h"
#include "host/dos_path.h"

std::optional<std::string> read_file_bytes(const char* path) {
  std::FILE* f = open_stream(path, "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char chunk[8192];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

bool rename_path(const char* from, const char* to) {
  auto from_host = host_path(from);
  auto to_host = host_path(to);
  return from_host && to_host && std::rename(from_host->c_str(), to_host->c_str()) == 0;
}

bool write_file_replacing(const char* path, std::string_view bytes) {
  std::string temp = std::string(path) + "$";
  std::FILE* f = open_stream(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = rename_path(temp.c_str(), path);
  if (!ok) delete_file(temp.c_str());
  return ok;
}
