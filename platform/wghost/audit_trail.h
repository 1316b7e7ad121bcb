// The host's side of the audit trail (audit_entry in host/host_text.h):
// whether entries are written one by one or gathered and written in one go.
#pragma once

// From now on entries are gathered in memory and reach the console and
// AUDIT.TXT at flush_audit_trail, when a good deal has gathered, and at
// exit; the web server flushes once a second, so a request does not wait
// for the trail's file. Off (the default: start-up, tests, tools) every
// entry is written as it is made. Turning it off flushes.
void defer_audit_writes(bool on);

// Writes the gathered entries, in order, to the console and AUDIT.TXT.
void flush_audit_trail();
