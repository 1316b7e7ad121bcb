// Directory search, the DOS find first / find next.
//
// find_file lists the directory of a DOS path (resolved as host_path does)
// and keeps the entries whose names match the path's last component: an
// exact name, or a pattern with "*" (any run) and "?" (any one character),
// compared case-blind; "*.*" matches every name, and "NAME.*" also matches
// NAME without an extension. Entries come sorted by their DOS name in byte
// order, with "." and ".." first in any directory but a drive's root. Names
// that begin with "." on the host are hidden and never returned, and only
// ordinary files and directories are listed (links are followed; a broken
// link is left out, and an entry that is a link says so). A directory that
// cannot be read counts as empty.
//
// The block holds the current entry: its name as DOS shows it (ASCII letters
// upper-cased; a host name longer than 8.3 is kept whole), its attribute,
// its size (clamped to 4 GiB - 1) and its packed date and time of last
// change (local time, clamped to 1980-2107, see host/dos_date.h). It also
// holds the rest of the search, so several searches may run at once, one
// per block; a block belongs to one thread at a time. A copy of a block
// shares the search's entries, which never change, with the original: it
// costs the current entry only, and each goes on from where it stands.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr std::uint8_t dos_attribute_directory = 0x10;
constexpr std::uint8_t dos_attribute_archive = 0x20;

// Which file an entry is on the host, whatever name reached it: two entries
// with the same identity are one file (or directory), so a walk that keeps
// the identities it met visits each directory once even through links.
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const file_id&) const = default;
};

// One directory entry as DOS shows it.
struct dos_dir_entry {
  std::string name;
  std::uint8_t attribute = 0;  // dos_attribute_directory or dos_attribute_archive
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  file_id identity;   // of the file the entry leads to (a link's target)
  bool link = false;  // the entry itself is a symbolic link
};

// The search block: the current entry, then what is left of the search.
struct file_find : dos_dir_entry {
  std::shared_ptr<const std::vector<dos_dir_entry>> entries;  // the whole search, in its order (none before a search)
  std::size_t next = 0;                                       // the entry find_next takes
};

// Starts a search. mask 0 or dos_attribute_archive (32): ordinary files
// only; with dos_attribute_directory (16) set: directories as well. Other
// attribute bits are ignored. Fills the block with the first entry and
// returns true, or returns false (block emptied) when nothing matches or
// the path cannot be resolved.
bool find_file(file_find& block, const char* path, int mask);

// Moves the block to the next entry of its search; false when there is none.
bool find_next(file_find& block);

// What a directory holds by name alone, for a caller that only asks which
// names are there: the status a search asks of every entry (size, date) is
// asked only where the listing does not tell an entry's kind (a link, a file
// system that does not say).
enum class dos_entry_kind { file, directory, other };

struct dos_dir_name {
  std::string name;  // as the search shows it
  dos_entry_kind kind = dos_entry_kind::other;
};

// Every entry of a directory (a DOS path, resolved as host_path does: "X:\"
// for a drive's root, since "X:" alone is relative on the current drive)
// but "." and ".." and the hidden names, sorted by name as a search sorts
// them (equal names in a stable order of their own): ordinary files
// and directories as find_file with dos_attribute_directory lists them (links
// followed), and as `other` what the search leaves out (a broken link, a
// device, a pipe), so that a caller can tell when one name stands for more
// than one entry. False (entries emptied) when the directory cannot be
// resolved or read.
bool list_directory(const char* directory, std::vector<dos_dir_name>& entries);
