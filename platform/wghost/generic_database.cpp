// The per-user database GENERIC.DAT: created on the first start of a host,
// then opened for the whole run.
#include "host/generic_database.h"

#include <cstdint>
#include <span>
#include <vector>

#include "host/dos_files.h"
#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/spec_block.h"
#include "platform/wghost/services.h"

keyed_file* generic_database = nullptr;

namespace {

constexpr const char* generic_path = "GENERIC.DAT";
constexpr int generic_page_size = 4096;

// Key 0: user id then module name, both folded by a table that weighs a-z
// as A-Z, so "sysop" and "Sysop" are the same user.
std::vector<std::uint8_t> generic_spec() {
  const unsigned text = key_extended | key_alternate;
  return specification_block(static_cast<int>(generic_key_size), generic_page_size, 1, file_variable_length,
                             {{1, generic_user_id_size, text | key_segmented, type_zstring},
                              {1 + generic_user_id_size, generic_module_name_size, text, type_zstring}},
                             "HOSTCAPS");
}

}  // namespace

void open_generic_database() {
  if (!file_exists(generic_path)) {
    const std::vector<std::uint8_t> spec = generic_spec();
    create_keyed_file(generic_path, spec.data(), static_cast<int>(spec.size()), 1);
  }
  keyed_open_mode(0);
  generic_database = open_keyed_file(generic_path, static_cast<int>(generic_record_max));
}

void commit_generic_database() {
  if (generic_database != nullptr) keyed_commit_point(std::span<keyed_file* const>(&generic_database, 1));
}

void close_generic_database() {
  if (generic_database != nullptr) close_keyed_file(generic_database);
  generic_database = nullptr;
}
