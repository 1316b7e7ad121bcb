// Reading message files: the block structure and its escapes.
#include <string>

#include "host/fatal.h"
#include "host/message_file.h"
#include "host/text.h"
#include "platform/wghost/option_bytes.h"

namespace {

constexpr std::size_t max_name = 8;
constexpr const char* where = "the .MSG file";

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

constexpr std::string_view blanks = " \t";
constexpr std::string_view spaces = " \t\r\n";

bool is_blank(char c) { return blanks.find(c) != std::string_view::npos; }

bool is_space(char c) { return spaces.find(c) != std::string_view::npos; }

// Texts are held with bare LF line ends, so CR is dropped wherever it stands.
std::string without_cr(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

// Comment text loses the blank lines before it and the blanks after it, so a
// rewrite, which puts its own line ends around it, keeps the file's shape.
std::string trimmed_comment(std::string_view s) {
  std::string text = without_cr(s);
  std::size_t start = 0;
  // Only whole blank lines are skipped, so the indent of the first real line survives: "\n\n
  // Hello" gives start 2 and keeps its two spaces.
  for (std::size_t i = 0; i < text.size() && is_space(text[i]); ++i)
    if (text[i] == '\n') start = i + 1;
  return std::string(trimmed_end(std::string_view(text).substr(start), spaces));
}

// A braced text from just after "{" to its unescaped "}"; pos ends after the
// "}". Characters beyond limit are read and dropped.
std::string braced_text(std::string_view bytes, std::size_t& pos, const std::string& name, std::size_t limit) {
  std::string out;
  auto keep = [&](char c) {
    // Past the limit the scan goes on without storing, so pos still ends after the closing brace
    // and the next block is found correctly.
    if (out.size() < limit) out += c;
  };
  while (pos < bytes.size()) {
    char c = bytes[pos++];
    if (c == '}') return out;
    if (c == '\r') continue;
    // An escape is consumed as a pair, so "~~}" is a tilde followed by the real end of the text. A
    // tilde before any other character is kept as it stands: "a~b" stays "a~b".
    if (c == '~' && pos < bytes.size()) {
      char next = bytes[pos];
      if (next == '}' || next == '~' || next == ']' || next == '|') {
        keep(next);
        ++pos;
        continue;
      }
    }
    keep(c);
  }
  fatal_error(("After \"" + name + " {\", we can't find a normal \"}\" in " + where).c_str());
}

void read_other_languages(std::string_view bytes, std::size_t& pos, message_block& block,
                          const message_read_rules& rules) {
  while (pos < bytes.size()) {
    if (bytes[pos] == ',') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '{') {
        ++pos;
        block.other_languages.push_back(braced_text(bytes, pos, block.name, std::string::npos));
      } else {
        // A comma with no brace right after it holds the place of a language without text, so
        // later ones keep their position: "{a},,{c}" gives an empty entry, then "c".
        block.other_languages.push_back(std::nullopt);
      }
    } else if (bytes[pos] == '{') {
      // With rules.languages at 0 or below, neither language check applies, and a text without its
      // comma is taken as one more language.
      if (rules.languages > 0)
        fatal_error(
            ("The alternate language versions of " + block.name + " in " + where + "\nneed to be separated by commas")
                .c_str());
      ++pos;
      block.other_languages.push_back(braced_text(bytes, pos, block.name, std::string::npos));
    } else {
      break;
    }
  }
  // The 1 added is the first language, kept in block.text: with a limit of 2, one other language
  // passes and two are fatal.
  if (rules.languages > 0 && block.other_languages.size() + 1 > std::size_t(rules.languages))
    fatal_error(("There are more than " + std::to_string(rules.languages) + " languages defined for option\n" +
                 block.name + " in " + where + ".")
                    .c_str());
}

}  // namespace

message_contents parse_message_text(std::string_view bytes, const message_read_rules& rules) {
  message_contents contents;
  std::size_t pos = 0;
  for (;;) {
    std::size_t brace = bytes.find('{', pos);
    if (brace == std::string_view::npos) {
      contents.tail = trimmed_comment(bytes.substr(pos));
      return contents;
    }
    // The name is found backwards from the brace: spaces and tabs are passed over, then letters
    // and digits are taken. "Some help\nPORT {" gives the name PORT and leaves "Some help" as the
    // comment. A line end between name and brace leaves the name empty.
    std::size_t name_end = pos + trimmed_end(bytes.substr(pos, brace - pos), blanks).size();
    std::size_t name_start = name_end;
    while (name_start > pos && is_name_char(bytes[name_start - 1])) --name_start;

    message_block block;
    block.name = std::string(bytes.substr(name_start, name_end - name_start));
    if (block.name.size() > max_name)
      fatal_error(("Option name \"" + block.name.substr(0, max_name) + "...\" is too long in " + where).c_str());
    block.comment = trimmed_comment(bytes.substr(pos, name_start - pos));
    pos = brace + 1;
    block.text = braced_text(bytes, pos, block.name, rules.text_limit);
    read_other_languages(bytes, pos, block, rules);

    std::size_t line_end = bytes.find('\n', pos);
    if (line_end == std::string_view::npos) line_end = bytes.size();
    block.rest_of_line = without_cr(bytes.substr(pos, line_end - pos));
    // At the end of the input pos stays at the size, so the next search finds no brace and the
    // loop ends with an empty tail.
    pos = line_end < bytes.size() ? line_end + 1 : line_end;
    contents.blocks.push_back(std::move(block));
  }
}

std::optional<message_contents> read_message_file(const char* path, const message_read_rules& rules) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return parse_message_text(*bytes, rules);
}

// Skips blanks and one optional group in parentheses before the letter: " (x) N 1 99" gives N. An
// unclosed group or nothing left gives a zero character.
char option_type_letter(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  if (i < rest.size() && rest[i] == '(') {
    std::size_t close = rest.find(')', i);
    if (close == std::string_view::npos) return '\0';
    i = close + 1;
    while (i < rest.size() && is_blank(rest[i])) ++i;
  }
  return i < rest.size() ? rest[i] : '\0';
}

bool whole_text_is_value(char type_letter) { return type_letter == 'T' || type_letter == 'S'; }

// The value is the last word, found backwards from the trimmed end. Trailing space stays behind
// it: "Port 23 " gives 5, so the value reads "23 ". A single word or a blank text gives 0.
std::size_t value_part_offset(std::string_view text) {
  std::size_t start = trimmed_end(text, spaces).size();
  while (start > 0 && !is_space(text[start - 1])) --start;
  return start;
}
