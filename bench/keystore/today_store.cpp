// Today's keyword file, through the record manager itself: the baseline the
// prototypes are measured beside (a row per record, an index per key).
#include <cstdlib>
#include <span>

#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "platform/recman/read_session.h"
#include "store.h"

struct Store {
  keyed_file* file;
  int key = 0;  // the key path of the last query: reads stay on it
};

namespace {

Store* open_file(const char* path, int mode) {
  // The driver chooses the commit points; the engine commits at each.
  setenv("QS_COMMIT_INTERVAL_MS", "0", 1);
  keyed_open_mode(mode);
  return new Store{open_keyed_file(path, keydat::size)};
}

key_query engine_query(seek how) {
  switch (how) {
    case seek::equal:
      return key_query::equal;
    case seek::greater:
      return key_query::greater;
    case seek::first:
      return key_query::first;
    default:
      return key_query::last;
  }
}

}  // namespace

Store* store_create(const char* path, const StoreOptions& options) {
  create_index_file(path, keyword_file_spec());
  return open_file(path, options.sync ? 0 : -1);
}

Store* store_open(const char* path, bool read_only, const StoreOptions& options) {
  return open_file(path, read_only ? -2 : (options.sync ? 0 : -1));
}

void store_close(Store* store) {
  close_keyed_file(store->file);
  delete store;
}

void store_begin_read(Store*) { keyed_read_session_begin(); }
void store_end_read(Store*) { keyed_read_session_end(); }

void store_insert(Store*, const Record& record) { insert_record(record.data()); }

void store_commit(Store* store) {
  keyed_file* const files[] = {store->file};
  keyed_commit_point(files);
}

bool store_query(Store* store, int key, const std::uint8_t* value, seek how) {
  store->key = key;
  return query_key(value, key, engine_query(how));
}
bool store_step(Store*) { return query_step(); }
std::uint32_t store_position(Store*) { return record_position(); }
bool store_read(Store* store, std::uint32_t position, Record& record) {
  return read_at_position(record.data(), position, store->key);
}
void store_delete(Store*) { delete_record(); }
std::uint64_t store_count(Store*) { return count_records(); }
