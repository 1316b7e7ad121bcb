// The names one reading of a host directory found, kept for the searches and
// listings of it that follow (host/dos_find.h): the indexer's sweep lists a
// directory by name a moment before or after its walk searches it, and each
// reading of a large directory costs more than all the other work on its
// names.
//
// A kept reading is handed out again only while it is known to be complete:
// the directory is the same one (device and inode), its change time (which
// every change of its entries sets, and which no program can set back) and
// its modification time are as they were when it was read, and it was read
// well after that change time, since the file system keeps these times in
// clock ticks and a change in the same tick as the reading could leave them
// as they were. Any doubt reads the directory again. Only the names are kept:
// whatever a caller asks of an entry (kind, size, dates) it asks afresh.
//
// Safe from any thread; a reading, once handed out, never changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct directory_names {
  struct name {
    std::uint32_t at = 0;  // in host_text and dos_text
    std::uint32_t length = 0;
    unsigned char type = 0;  // the listing's type (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...)
  };
  // Every entry but "." and ".." and the names that begin with "." (which
  // DOS never shows), sorted by DOS name, then by host name so that names
  // differing only in case keep one stable order.
  std::vector<name> names;
  std::string host_text;  // host names, each ended by a zero byte
  std::string dos_text;   // the same names with ASCII letters upper-cased, at the same places

  const char* host_name(const name& entry) const { return host_text.c_str() + entry.at; }
  std::string_view dos_name(const name& entry) const {
    return std::string_view(dos_text).substr(entry.at, entry.length);
  }
};

// The names in the directory open at `directory` (a descriptor of it, which
// the caller keeps), read afresh unless a reading kept under `path` is known
// to be complete for it. None when it cannot be read.
std::shared_ptr<const directory_names> names_in_directory(const std::string& path, int directory);
