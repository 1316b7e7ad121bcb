// The host's per-user database: one keyed file shared by every module for
// small records that survive restarts (counters, settings).
//
// It is the keyed file GENERIC.DAT in the host directory (index/keyed_file.h
// for the record calls), created empty when the host starts without it and
// open for reading and writing while the host runs. Key 0, unique, is the
// first 55 bytes of every record: a 30-byte user id then a 25-byte module
// name, both zero-terminated and zero-filled, compared case-blind. Records
// are of variable length, at most generic_record_max bytes; write them with
// insert_sized_record / update_sized_record after select_keyed_file.
//
// Concurrency: host thread only, like every module routine.
#pragma once

#include <cstddef>

struct keyed_file;

constexpr std::size_t generic_user_id_size = 30;
constexpr std::size_t generic_module_name_size = 25;
constexpr std::size_t generic_key_size = generic_user_id_size + generic_module_name_size;  // 55
constexpr std::size_t generic_record_max = 4096;

// Set by the host before any module starts; never nullptr after that.
extern keyed_file* generic_database;
