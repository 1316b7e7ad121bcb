// A page's text for the full-text file. Two steps: the bytes become UTF-8
// (by their charset, indexer/page_charset.h), then one pass over the UTF-8
// cuts markup from text. Both take time in proportion to the page, whatever
// its markup, and never look past its end, so a page cut anywhere (in a tag,
// an entity, a character) is safe.
#include "indexer/page_fulltext.h"

#include <algorithm>
#include <cstdint>

#include "common/utf8.h"
#include "host/text.h"
#include "indexer/html_entities.h"
#include "indexer/page_charset.h"

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// White space as a reader sees it: these separate words like a blank.
bool is_space(char32_t c) {
  return c == ' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// One of the texts being cut from the page. A blank is put in only when
// text follows it, so runs of blanks become one and the text never begins or
// ends with one.
struct text_out {
  std::string text;
  bool blank_due = false;

  void blank() { blank_due = true; }
  void add(std::string_view piece) {
    if (blank_due && !text.empty()) text.push_back(' ');
    blank_due = false;
    text.append(piece);
  }
  void add(char32_t c) {
    if (is_control(c) || is_space(c)) return blank();
    if (blank_due && !text.empty()) text.push_back(' ');
    blank_due = false;
    append_utf8(text, c);
  }
};

// A numeric reference's code point as browsers take it.
char32_t referenced_code_point(std::uint32_t value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return replacement_character;
  if (value >= 0x80 && value <= 0x9F) return windows_1252(static_cast<unsigned char>(value));
  return value;
}

struct entity {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes read from the '&'; 0: no entity there
};

entity numeric_entity(std::string_view text) {  // text starts with "&#"
  std::size_t i = 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t digits_start = i;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = lower_char(text[i]);
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      break;
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);  // no overflow
  }
  if (i == digits_start) return {};
  if (i < text.size() && text[i] == ';') ++i;
  return {referenced_code_point(value), i};
}

entity named_entity(std::string_view text) {  // text starts with '&'
  std::size_t end = 1;
  while (end < text.size() && end <= longest_entity_name + 1 && is_ascii_alnum(text[end])) ++end;
  const std::string_view name = text.substr(1, end - 1);
  if (end < text.size() && text[end] == ';') {
    if (const entity_entry* e = find_entity(name)) return {e->code_point, end + 1};
  }
  // An old name without ';', or the longest one that begins the run ("&notit" is "¬it").
  for (std::size_t length = std::min(name.size(), longest_entity_name); length >= 2; --length) {
    const entity_entry* e = find_entity(name.substr(0, length));
    if (e && e->bare) return {e->code_point, length + 1};
  }
  return {};
}

// Printable ASCII that stands for itself in text.
bool is_plain(unsigned char byte) { return byte > 0x20 && byte < 0x7F && byte != '&'; }

// Adds the text of a segment without markup to out, entities decoded.
void decode_segment(std::string_view text, text_out& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (is_plain(byte)) {
      // A run of plain characters and single blanks goes in one append.
      std::size_t j = i + 1;
      while (j < text.size() &&
             (is_plain(static_cast<unsigned char>(text[j])) ||
              (text[j] == ' ' && j + 1 < text.size() && is_plain(static_cast<unsigned char>(text[j + 1])))))
        ++j;
      out.add(text.substr(i, j - i));
      i = j;
    } else if (byte == '&') {
      const std::string_view rest = text.substr(i);
      const entity e = rest.starts_with("&#") ? numeric_entity(rest) : named_entity(rest);
      if (e.length == 0) {
        out.add(rest.substr(0, 1));
        ++i;
      } else {
        out.add(e.code_point);
        i += e.length;
      }
    } else if (byte < 0x80) {
      out.blank();
      ++i;
    } else {
      const std::size_t length = utf8_sequence_length(text.substr(i));
      if (length == 0) {  // the text is UTF-8 already; this is only a guard
        out.add(replacement_character);
        ++i;
        continue;
      }
      const char32_t c = utf8_code_point(text.substr(i), length);
      if (is_control(c) || is_space(c))
        out.blank();
      else
        out.add(text.substr(i, length));
      i += length;
    }
  }
}

// ---- markup ----------------------------------------------------------------

// Tags that start a new block of text in a browser: they break words.
// (Headings do too; they are told apart by is_heading_tag.)
constexpr std::string_view block_tags[] = {
    "address",  "article", "aside",  "blockquote", "body",     "br",      "button", "caption",  "center",
    "dd",       "details", "dialog", "dir",        "div",      "dl",      "dt",     "fieldset", "figcaption",
    "figure",   "footer",  "form",   "frame",      "frameset", "head",    "header", "hr",       "html",
    "iframe",   "input",   "legend", "li",         "main",     "menu",    "nav",    "noscript", "ol",
    "option",   "p",       "pre",    "section",    "select",   "summary", "table",  "tbody",    "td",
    "textarea", "tfoot",   "th",     "thead",      "title",    "tr",      "ul"};

bool is_block_tag(std::string_view name) {
  if (name.empty()) return false;
  // Every tag of a page is looked up here: the cheap tests first.
  for (const std::string_view block : block_tags)
    if (block.size() == name.size() && block[0] == name[0] && block == name) return true;
  return false;
}

bool is_heading_tag(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where the tag whose attributes start at from ends: after its '>', the '>'
// of a quoted attribute value not counting; the text's end when it has none.
std::size_t tag_end(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '>') return i + 1;
    if (text[i] != '=') continue;
    std::size_t value = i + 1;
    while (value < text.size() && is_tag_space(text[value])) ++value;
    if (value < text.size() && (text[value] == '"' || text[value] == '\'')) {
      const std::size_t close = text.find(text[value], value + 1);
      if (close == std::string_view::npos) return text.size();
      i = close;
    }
  }
  return text.size();
}

// The end of what starts at from (past needle), the text's end without it.
std::size_t end_after(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t at = text.find(needle, from);
  return at == std::string_view::npos ? text.size() : at + needle.size();
}

// Tag names longer than any name looked at are kept as none.
constexpr std::size_t longest_tag_name = 10;

struct html_tag {
  bool closing = false;
  char name_buffer[longest_tag_name] = {};
  std::size_t name_length = 0;
  std::size_t end = 0;  // just past the tag
  std::string_view name() const { return {name_buffer, name_length}; }
};

// The tag at text[at] == '<' (a letter, or '/' and a letter, follows).
html_tag read_tag(std::string_view text, std::size_t at) {
  html_tag tag;
  std::size_t i = at + 1;
  if (text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t name_start = i;
  while (i < text.size() && !is_tag_space(text[i]) && text[i] != '/' && text[i] != '>') ++i;
  if (i - name_start <= longest_tag_name) {
    tag.name_length = i - name_start;
    for (std::size_t k = 0; k < tag.name_length; ++k) tag.name_buffer[k] = lower_char(text[name_start + k]);
  }
  tag.end = tag_end(text, i);
  return tag;
}

class page_cutter {
 public:
  explicit page_cutter(std::string_view text) : text_(text) { body_.text.reserve(text.size() / 2); }

  page_text_parts cut() {
    std::size_t segment = 0;  // where the text not yet added starts
    for (std::size_t at = text_.find('<'); at != std::string_view::npos; at = text_.find('<', at)) {
      if (!markup_starts(text_.substr(at))) {  // a '<' of the text
        ++at;
        continue;
      }
      add_text(text_.substr(segment, at - segment));
      segment = at = markup_end(at);
    }
    if (segment < text_.size()) add_text(text_.substr(segment));
    return {std::move(title_.text), std::move(headings_.text), std::move(body_.text)};
  }

 private:
  // Markup is a comment, a declaration or processing instruction, or a tag:
  // '<' and a letter, or "</" and a letter.
  static bool markup_starts(std::string_view rest) {
    if (rest.size() < 2) return false;
    if (rest[1] == '!' || rest[1] == '?' || is_ascii_letter(rest[1])) return true;
    return rest.size() >= 3 && rest[1] == '/' && is_ascii_letter(rest[2]);
  }

  // Handles the markup at text_[at] and returns where the text goes on.
  std::size_t markup_end(std::size_t at) {
    const std::string_view rest = text_.substr(at);
    if (rest.starts_with("<!--")) {
      if (rest.starts_with("<!-->")) return at + 5;
      if (rest.starts_with("<!--->")) return at + 6;
      return end_after(text_, "-->", at + 4);
    }
    if (rest.starts_with("<![CDATA[")) return end_after(text_, "]]>", at + 9);
    if (rest[1] == '!' || rest[1] == '?') return end_after(text_, ">", at + 2);
    const html_tag tag = read_tag(text_, at);
    if (tag.closing) {
      close_element(tag.name());
      return tag.end;
    }
    return open_element(tag.name(), tag.end);
  }

  std::size_t open_element(std::string_view name, std::size_t end) {
    if (name == "script" || name == "style") {
      const std::size_t close = find_blind(text_, name == "script" ? "</script" : "</style", end);
      return close == std::string_view::npos ? text_.size() : close;
    }
    if (name == "title") {
      // The title's text is never the body's; a title left open is no title.
      // Once no end tag is left, none is looked for again: many open titles
      // must not make the pass quadratic.
      const std::size_t close = title_end_left_ ? find_blind(text_, "</title", end) : std::string_view::npos;
      if (close == std::string_view::npos) {
        title_end_left_ = false;
        return end;
      }
      if (!title_seen_) {
        title_seen_ = true;
        decode_segment(text_.substr(end, close - end), title_);
      }
      break_words();
      return close;
    }
    if (is_heading_tag(name)) {
      break_words();
      in_heading_ = true;
    } else if (is_block_tag(name)) {
      break_words();
    }
    return end;
  }

  void close_element(std::string_view name) {
    if (is_heading_tag(name)) {
      break_words();
      headings_.blank();
      in_heading_ = false;
    } else if (is_block_tag(name)) {
      break_words();
    }
  }

  void break_words() {
    body_.blank();
    if (in_heading_) headings_.blank();
  }

  void add_text(std::string_view segment) {
    if (segment.empty()) return;
    decode_segment(segment, body_);
    if (in_heading_) decode_segment(segment, headings_);
  }

  std::string_view text_;
  text_out title_, headings_, body_;
  bool title_seen_ = false;
  bool title_end_left_ = true;  // a "</title" may still follow
  bool in_heading_ = false;
};

// The length of the letter or digit at the start of s; 0 when another
// character (or no valid UTF-8) is there. Any character beyond ASCII that is
// not white space or a control counts, as the engine decides what is a word.
std::size_t word_character_length(std::string_view s) {
  if (is_ascii_alnum(s[0])) return 1;
  if (static_cast<unsigned char>(s[0]) < 0x80) return 0;
  const std::size_t length = utf8_sequence_length(s);
  if (length == 0) return 0;
  const char32_t c = utf8_code_point(s, length);
  return is_control(c) || is_space(c) ? 0 : length;
}

}  // namespace

page_text_parts page_full_text(std::string_view bytes) {
  std::string storage;
  return page_cutter(page_as_utf8(bytes, storage)).cut();
}

std::string url_words(std::string_view path) {
  const std::size_t last_slash = path.find_last_of('/');
  const std::size_t name_start = last_slash == std::string_view::npos ? 0 : last_slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string_view::npos && dot > name_start) path = path.substr(0, dot);
  text_out words;
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = word_character_length(path.substr(i));
    if (length == 0) {
      words.blank();
      ++i;
    } else {
      words.add(path.substr(i, length));
      i += length;
    }
  }
  return std::move(words.text);
}
