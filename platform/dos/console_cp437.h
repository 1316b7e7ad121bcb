// Code page 437 as Unicode, for drawing the cells on a terminal.
#pragma once

#include <cstdint>

// The UTF-8 form of a code page 437 byte: the glyph the display shows for
// it (control bytes included, since an image may hold them; 0 is a blank).
const char* cp437_utf8(std::uint8_t c);
