// Module enrolment: how a module introduces itself to the host.
//
// A module is a shared library that the host loads at its start. The host
// calls the module's one exported entry (_INIT__<NAME>, extern "C", no
// arguments) once, before any request; everything else reaches the module
// through what that entry registers: a module record (this header), text
// variables (host/textvars.h) and the web request hook (host/web.h).
//
// Concurrency: the host calls every registered routine on its one thread,
// one at a time, never while another routine of any module runs. A module
// needs no locks.
#pragma once

#include <cstddef>
#include <string>

// A routine in a module record slot. Its result is the routine's own; the
// host looks only at slot 2's (idle: 0 means nothing more to do).
using module_routine = int (*)();

constexpr std::size_t module_name_size = 25;  // 24 characters and a zero
constexpr int module_slot_count = 9;

// Slot numbers (1..9) the host calls:
constexpr int module_slot_idle = 2;           // many times a second, between requests
constexpr int module_slot_status = 3;         // host_status_routine; not called by this host
constexpr int module_slot_daily_cleanup = 7;  // once after each change of date
constexpr int module_slot_shutdown = 9;       // once, when the host shuts down

// The record a module enrols with. Empty slots are nullptr.
struct module_record {
  char name[module_name_size] = {};
  module_routine slots[module_slot_count] = {};  // slots[0] is slot 1

  module_routine& slot(int number) { return slots[number - 1]; }  // REQUIRES: 1..9
  module_routine slot(int number) const { return slots[number - 1]; }
};

// The module's title, read from its definition file NAME.MDF (a DOS path,
// resolved as the DOS layer resolves paths). The file is text: the title is
// the value of the first line "Module Name: <title>" (the label matched
// case-blind, blanks around the title dropped). When the file is missing or
// has no such line, the title is the file's base name without extension
// ("QS_WWW" for "QS_WWW.MDF"), so a module always gets a name. The result
// may be longer than 24 characters; the caller cuts it to its field.
std::string module_title(const char* mdf_path);

// Enrols a module; returns its number (0 for the first module, then 1, 2 ...).
// From now on the host calls the record's slots, each module's in the order
// the modules were enrolled: slot 2 at each of the host's commit ticks
// (many a second, between requests: a module commits its writes there in
// small commits that no visitor waits long for), slot 7 once each
// time the date of the clock (host/dos_clock.h) has changed, slot 9 once at
// shutdown.
// REQUIRES: record stays in place, unchanged, until the host ends.
int enroll_module(module_record* record);

// The host's own status routine, for slot 3. Returns 0.
int host_status_routine();
