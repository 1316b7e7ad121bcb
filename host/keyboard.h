// The keyboard of the DOS programs: peek for a key, read a key.
//
// When standard input is a terminal it is put in raw mode while the program
// runs (no echo, no line editing; put back on every exit path, see
// host/console.h) and keys are read without waiting for Enter. Otherwise the
// keys are the bytes of standard input, so a script or test can feed them
// through a pipe or a file; ESC is byte 27. A terminal's multi-byte key
// sequences (arrows, function keys) arrive as one key, key_extended, so that
// they are never taken for ESC.
//
// read_key first brings the screen up to date (a program that waits for a
// key must show what it printed); key_waiting, which a busy program calls
// often, only lets the screen's regular redraw happen. Single-threaded,
// like the console.
#pragma once

// What read_key returns when standard input has ended (or cannot be read).
inline constexpr int key_end_of_input = -1;
// An arrow or function key on a terminal.
inline constexpr int key_extended = 0;

// True when a key can be read at once. Never waits; false at end of input.
bool key_waiting();

// The next key as a byte value 0..255, waiting for it when none is waiting.
// At end of input returns key_end_of_input at once, however often called.
int read_key();
