// A field write that waits: whatever happens next, the screen, the cursor,
// the attribute and the plain output end as they would after the write made
// the long way (attribute, cursor, padded text) at once.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/console/console_fixture.h"

namespace {

// The default field covers columns 17 to 75 of row 9, because 17 + 59 = 76 is the first column
// past it.
constexpr int column = 17;
constexpr int row = 9;
constexpr int width = 59;
constexpr std::uint8_t attribute = 0x1F;

// Everything anyone can look at, read once the steps are done.
struct observed {
  // Two bytes for each cell, character then attribute, row by row from the top.
  std::string cells;
  int column = -1;
  int row = -1;
  int attribute = -1;
  bool cursor = false;
  std::string plain;

  // The defaulted comparison covers every member, so a member added later is compared without
  // further work.
  bool operator==(const observed&) const = default;
};

std::array<std::uint8_t, screen_image_bytes> image() {
  std::array<std::uint8_t, screen_image_bytes> cells{};
  for (int i = 0; i < screen_image_bytes; i += 2) {
    // i is even, so the letters run a, c, e up to y and start again. Neighbouring cells differ,
    // and none is blank, so both a shifted write and missing padding show up in the comparison.
    cells[i] = static_cast<std::uint8_t>('a' + i % 26);
    cells[i + 1] = 0x1B;
  }
  return cells;
}

void show_image() {
  static const std::array<std::uint8_t, screen_image_bytes> cells = image();
  show_screen_image(cells.data());
}

// A field write: where, how wide, in which attribute, what.
struct field_write {
  // The :: is needed because a plain column would name the member itself. With these defaults a
  // case spells out just what differs, such as {.width = 5, .text = "n"}.
  int column = ::column;
  int row = ::row;
  int width = ::width;
  std::uint8_t attribute = ::attribute;
  std::string text;
};
using writer = void (*)(const field_write&);

void held(const field_write& f) { console_field(f.column, f.row, f.width, f.attribute, f.text); }

// The field written the long way: what console_field must amount to.
void long_way(const field_write& f) {
  // Cuts at the first zero byte, then at the width; without a zero byte find gives npos and the
  // whole text is kept. The max turns a negative width into 0, as the cast to size_t would
  // otherwise make it huge.
  std::string value(f.text.substr(0, f.text.find('\0')).substr(0, static_cast<std::size_t>(std::max(f.width, 0))));
  for (char& c : value)
    if (static_cast<std::uint8_t>(c) < 0x20) c = ' ';
  value.resize(static_cast<std::size_t>(std::max(f.width, 0)), ' ');
  // Attribute and cursor are set even when the width leaves nothing to print, so a field of no
  // width still changes both.
  set_attribute(f.attribute);
  move_cursor(f.column, f.row);
  console_print(value.c_str());
}

using scene = std::vector<std::function<void(writer)>>;

// The text is captured by copy because the step runs long after this call has returned. The writer
// comes in as an argument, so one list of steps can be run with held and with long_way.
auto field(std::string text) {
  return [text](writer write) { write({.text = text}); };
}
auto field_at(field_write f) {
  return [f](writer write) { write(f); };
}
// Wraps a step that writes no field, so it ignores the writer and does the same in both runs.
auto then(std::function<void()> step) {
  return [step](writer) { step(); };
}

class ConsoleField : public ConsoleTest {
 protected:
  // The steps run with every field written by `write`, then looked at.
  observed run(bool colour, const scene& steps, writer write) {
    start(colour);
    // This attribute and the cursor position below differ from those of the default field, so a
    // write that failed to set them would be noticed.
    set_attribute(0x4E);
    move_cursor(3, 20);
    for (const auto& s : steps) s(write);
    observed seen;
    seen.column = cursor_column();
    seen.row = cursor_row();
    seen.attribute = current_attribute();
    seen.cursor = cursor_visible();
    for (int r = 0; r < screen_rows; ++r) {
      for (int c = 0; c < screen_columns; ++c) {
        seen.cells += static_cast<char>(screen_char(c, r));
        seen.cells += static_cast<char>(screen_attribute(c, r));
      }
    }
    // The plain output is copied last because it is an ordinary string: unlike the console calls
    // above, reading it cannot bring a waiting write up to date.
    seen.plain = captured;
    return seen;
  }
};

TEST_F(ConsoleField, EndsAsTheLongWayWhateverFollows) {
  const std::string long_text(70, 'L');
  // The length, 4 + 1 + 5 = 10, has to be given; built from the literal alone, the string would
  // end at the zero byte.
  const std::string with_zero("left\0right", 10);
  const struct test_case {
    const char* name;
    scene steps;
  } cases[] = {
      {"short", {then(show_image), field("short")}},
      {"cut to the width", {then(show_image), field(long_text)}},
      {"control bytes and an escape as blanks", {then(show_image), field("a\tb\nc\x1b[2Jd\re")}},
      {"ends at a zero byte", {then(show_image), field(with_zero)}},
      {"empty", {then(show_image), field("")}},
      {"a longer text, then a shorter one", {then(show_image), field(long_text), field("tiny")}},
      {"the same text twice", {then(show_image), field("again"), field("again")}},
      {"then text printed", {then(show_image), field("word"), then([] { console_print("X\n"); })}},
      {"then an attribute", {then(show_image), field("word"), then([] { set_attribute(0x70); })}},
      {"then the cursor moved", {then(show_image), field("word"), then([] { move_cursor(0, 0); })}},
      {"then the image again", {then(show_image), field("word"), then(show_image)}},
      {"then the screen cleared", {then(show_image), field("word"), then([] { clear_screen(0x07); })}},
      {"then a region",
       {then(show_image), field("word"), then([] { set_output_region(9, 10); }), then([] { console_print("\n\n"); })}},
      {"then the cursor shown", {then(show_image), field("word"), then(show_cursor)}},
      {"another field between",
       {then(show_image), field("one"), field_at({.row = row + 2, .text = "other"}), field("two")}},
      {"another attribute for the same cells",
       {then(show_image), field("one"), field_at({.attribute = 0x4F, .text = "red"})}},
      {"another width for the same cells", {then(show_image), field(long_text), field_at({.width = 5, .text = "n"})}},
      {"no width", {then(show_image), field_at({.width = -3, .text = "none"}), then([] { console_print("z"); })}},
      // No image: the text is an output line, and must go out as one.
      {"no image shown", {field("plain"), then([] { console_print("\n"); })}},
      {"a sequence left open", {then(show_image), then([] { console_print("\x1b["); }), field("31mword")}},
      {"reaching the last column",
       {then(show_image), field_at({.column = 30, .width = screen_columns - 30, .text = "edge"}),
        then([] { console_print("z"); })}},
      {"off the screen", {then(show_image), field_at({.column = 90, .row = 30, .text = "far"})}},
  };
  for (bool colour : {true, false}) {
    for (const test_case& c : cases) {
      // Each run starts the console afresh, so the two share no screen state. Just the case name
      // and the mode are printed on failure, not the 4000 bytes of cells.
      EXPECT_TRUE(run(colour, c.steps, held) == run(colour, c.steps, long_way))
          << c.name << (colour ? ", colour" : ", monochrome");
    }
  }
}

// Each way of looking, alone, sees the write made.
TEST_F(ConsoleField, EveryReadSeesTheWrite) {
  const struct test_case {
    const char* name;
    std::function<int()> read;
    int expected;
  } cases[] = {
      {"cell", [] { return int{screen_char(column, row)}; }, 'w'},
      {"padding cell", [] { return int{screen_char(column + width - 1, row)}; }, ' '},
      {"cell attribute", [] { return int{screen_attribute(column, row)}; }, attribute},
      {"row text", [] { return int{screen_row_text(row)[column + 1]}; }, 'o'},
      {"cursor column", [] { return cursor_column(); }, column + width},
      {"cursor row", [] { return cursor_row(); }, row},
      {"attribute", [] { return int{current_attribute()}; }, attribute},
  };
  for (const test_case& c : cases) {
    // The console is restarted for each case because an earlier read may already have completed
    // the write, which would hide a read that does not do so itself.
    start(true);
    show_image();
    set_attribute(0x4E);
    move_cursor(3, 20);
    console_field(column, row, width, attribute, "word");
    // "word" starts at column 17, so column 18 holds 'o' and the padding reaches column 75. The
    // cursor ends at 17 + 59 = 76; a stale answer would be 3, 20 or 0x4E.
    EXPECT_EQ(c.read(), c.expected) << c.name;
  }
}

}  // namespace
