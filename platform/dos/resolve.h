// Path resolution shared by the DOS layer's own files: the host path of a
// DOS path together with the root of the drive it lies on, since the
// directory search needs both (a drive's root has no "." or "..").
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What resolution learnt of the last component without asking again: from a
// directory listing known to be current, or from the exact name's status.
enum class entry_kind { unknown, missing, regular, other };

struct resolved_path {
  std::string root;  // host directory of the drive (or floor of a relative path)
  std::string path;  // host path, equal to root for the root itself
  entry_kind kind = entry_kind::unknown;
};

std::optional<resolved_path> resolve_dos_path(std::string_view dos_path);

// The host path of a DOS path with every component taken exactly as given,
// from the root resolution starts at (a relative path stays relative, so the
// working directory is not asked). When that path exists, resolution finds
// these same names, since an exact name comes before a case-blind match: an
// operation that creates nothing may try it first and resolve only when it
// fails. None for "X:" without a separator, for no components, and for "."
// or "..", which resolution applies by its own rule (never above the root,
// never through a link).
std::optional<std::string> literal_host_path(std::string_view dos_path);
