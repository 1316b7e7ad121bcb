// Creating an index file is the one place the layouts meet the record manager.
#include "index/file_specs.h"
#include "index/keyed_file.h"

void create_index_file(const char* path, const std::vector<std::uint8_t>& specification) {
  create_keyed_file(path, specification.data(), static_cast<int>(specification.size()), 1);
}
