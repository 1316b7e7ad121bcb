// DOS paths on the host's file system: drive letters and case-blind names.
//
// Every layer reaches a file through host_path, so that "O:\WEB\INDEX.HTM",
// "\WGSERV\QS_WWW.MCV", "QS_WWW.MCV" and "sub/x.htm" all name the same files
// they would on the BBS machine.
//
// Drives: the environment variable DOS_DRIVES maps letters to host
// directories, "C=/srv/bbs;O=/mnt/web" (letters case-blind, entries that are
// not LETTER=/absolute/dir ignored). Drive C is "/" unless the list maps it.
// The current drive is the one whose root contains the working directory
// (the deepest such root), C when none does. The table is read afresh on
// every call, so it follows the environment.
//
// Paths: "\" and "/" both separate; "X:" names a drive, a leading separator
// the root of the drive (the current one when no drive is named), anything
// else is relative to the working directory. Each component is looked up in
// turn: the exact name when it exists, else the first case-blind match (ASCII
// letters) in byte order, else the name as given, so new files are created
// as named. "." is skipped; ".." never climbs above the drive's root (for a
// relative path: above the current drive's root, or the working directory
// when no drive holds it).
//
// Reads the file system only; safe from any thread that does not change the
// environment or the working directory at the same time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/dos_find.h"

// The host path of a DOS path; none when it names a drive that is not mapped
// or is empty.
std::optional<std::string> host_path(std::string_view dos_path);

// The DOS form of an absolute host path: "X:\REST" on the drive with the
// deepest root that holds it, the rest with backslashes and its case kept;
// none when no drive holds it (or the path is not absolute). Lets a program
// take a Linux path where a DOS path is expected.
std::optional<std::string> dos_form_of_host_path(std::string_view host_path);

// The letter of the current drive, upper case.
char current_drive();

// Links and identity, for a walk that must not leave its tree or go round
// in a loop (host/dos_find.h gives the same identity for each entry).

// The identity of the file or directory a DOS path names, links followed;
// none when it cannot be resolved or does not exist.
std::optional<file_id> file_identity(std::string_view dos_path);

// True when the path, with every link on the way resolved, is the root
// (resolved the same way) or lies below it. False when either does not
// exist. A link that points back into the tree is inside; one that leads
// out of it is not, whatever its name.
bool real_path_within(std::string_view dos_path, std::string_view dos_root);
