// The calls every prototype keyword store offers the driver: the keyed-file
// operations the indexer and the search make, on one file of keyword records.
#pragma once

#include <cstdint>
#include <string>

#include "keys.h"

struct Store;

struct StoreOptions {
  bool sync = false;              // sync at each commit (the normal open)
  bool compact_at_close = false;  // merge everything into one run per key
  int fanout = 8;                 // runs of one size merged at a time
};

Store* store_create(const char* path, const StoreOptions& options);  // empty, open for writing
Store* store_open(const char* path, bool read_only, const StoreOptions& options);
void store_close(Store* store);

// A reader's request: everything between the two sees one snapshot.
void store_begin_read(Store* store);
void store_end_read(Store* store);

void store_insert(Store* store, const Record& record);  // fatal on a duplicate page + word
void store_commit(Store* store);

// value as key_of_value takes it (nullptr for first and last).
bool store_query(Store* store, int key, const std::uint8_t* value, seek how);
bool store_step(Store* store);
std::uint32_t store_position(Store* store);
bool store_read(Store* store, std::uint32_t position, Record& record);
void store_delete(Store* store);  // the current record; the key path stays
std::uint64_t store_count(Store* store);

[[noreturn]] void store_fatal(const std::string& what);
