// The display's glyphs: control range, the house at 0x7F and the whole
// upper half (accents, box lines, blocks, Greek and mathematics).
#include "platform/dos/console_cp437.h"

namespace {

const char* const low_glyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

const char* const high_glyphs[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ",     "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",     "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜",     "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙",     "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ",     "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0"};

// One-character strings for the printable ASCII range.
struct ascii_glyph_table {
  char text[96][2];
  ascii_glyph_table() {
    for (int i = 0; i < 96; ++i) {
      text[i][0] = static_cast<char>(32 + i);
      text[i][1] = '\0';
    }
  }
};

const ascii_glyph_table ascii_glyphs;

}  // namespace

const char* cp437_utf8(std::uint8_t c) {
  if (c < 32) return low_glyphs[c];
  if (c == 0x7F) return "⌂";
  if (c < 0x80) return ascii_glyphs.text[c - 32];
  return high_glyphs[c - 0x80];
}
