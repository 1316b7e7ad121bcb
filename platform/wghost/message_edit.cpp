// Editing message files: lookups by name and the rewrite with pending
// changes.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "host/dos_files.h"
#include "host/dos_path.h"
#include "host/fatal.h"
#include "host/message_file.h"
#include "host/text.h"
#include "platform/wghost/option_bytes.h"

namespace {

constexpr std::size_t max_changes = 100;

struct pending_change {
  std::string name;
  std::string value;
};

std::vector<pending_change> pending;
bool applied_since_last_change = false;

std::optional<message_block> find_block(const char* path, const char* name, std::size_t limit) {
  auto contents = read_message_file(path, {limit, 0});
  if (!contents) return std::nullopt;
  for (message_block& block : contents->blocks)
    if (same_text(block.name.c_str(), name)) return std::move(block);
  return std::nullopt;
}

// The number of languages from the "NLingo=" line of MJRBBS.CFG.
int host_languages() {
  auto bytes = read_file_bytes("MJRBBS.CFG");
  if (!bytes) fatal_error("CANNOT FIND MJRBBS.CFG");
  std::size_t line_start = 0;
  while (line_start < bytes->size()) {
    std::size_t line_end = bytes->find('\n', line_start);
    if (line_end == std::string::npos) line_end = bytes->size();
    std::string line = bytes->substr(line_start, line_end - line_start);
    if (begins_with(line.c_str(), "NLingo=")) {
      const leading_number count = read_leading_number(std::string_view(line).substr(7), c_library_blanks);
      if (!count.has_digits || !trimmed_end(count.rest, " \t\r").empty() || count.value < 1 || count.value > 99)
        fatal_error("BAD NLingo= LINE IN MJRBBS.CFG");
      return static_cast<int>(count.value);
    }
    line_start = line_end + 1;
  }
  fatal_error("NO NLingo= LINE IN MJRBBS.CFG");
}

const pending_change* change_for(const std::string& name) {
  const pending_change* found = nullptr;  // the latest change of a name wins
  for (const pending_change& change : pending)
    if (same_text(change.name.c_str(), name.c_str())) found = &change;
  return found;
}

// Writes with the file's own line ends: every LF as CR LF.
void put_lines(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

// A braced text: line ends as CR LF, and "~" before "}" and "~" so it
// reads back as it was.
void put_braced(std::string& out, std::string_view text) {
  out += '{';
  for (char c : text) {
    if (c == '}' || c == '~') out += '~';
    if (c == '\n') out += '\r';
    out += c;
  }
  out += '}';
}

std::string rewritten(const message_contents& contents) {
  std::string out;
  for (const message_block& block : contents.blocks) {
    if (!block.comment.empty()) {
      put_lines(out, block.comment);
      out += "\r\n";
    }
    std::string text = block.text;
    if (const pending_change* change = change_for(block.name)) {
      if (whole_text_is_value(option_type_letter(block.rest_of_line)))
        text = change->value;
      else
        text = text.substr(0, value_part_offset(text)) + change->value;
    }
    out += block.name;
    out += ' ';
    put_braced(out, text);
    for (const auto& language : block.other_languages) {
      out += ',';
      if (language) put_braced(out, *language);
    }
    put_lines(out, block.rest_of_line);
    out += "\r\n\r\n";
  }
  if (!contents.tail.empty()) {
    put_lines(out, contents.tail);
    out += "\r\n";
  }
  return out;
}

std::string directory_part(const std::string& path) {
  std::size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// True when anything at all stands at the path: a directory or a link of
// that name must be passed over as surely as a file.
bool name_taken(const std::string& path) {
  std::optional<std::string> host = host_path(path);
  struct stat info;
  return !host || ::lstat(host->c_str(), &info) == 0;
}

std::string free_temp_name(const std::string& directory) {
  for (int i = 0; i <= 99; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "TEMP%04d.$$$", i);
    std::string path = directory + name;
    if (!name_taken(path)) return path;
  }
  fatal_error("APPLYEM: CAN'T OPEN TEMP FILE");
}

void write_temp(const std::string& temp, const std::string& bytes) {
  std::FILE* f = open_stream(temp.c_str(), "wb");
  if (!f) fatal_error(("APPLYEM: CAN'T WRITE \"" + temp + "\"").c_str());
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    delete_file(temp.c_str());
    fatal_error("Disk full!");
  }
}

}  // namespace

std::optional<std::string> find_option_text(const char* path, const char* name) {
  auto block = find_block(path, name, 16383);
  if (!block) return std::nullopt;
  return std::move(block->text);
}

std::optional<std::string> find_option_value(const char* path, const char* name) {
  auto block = find_block(path, name, 199);
  if (!block) return std::nullopt;
  return block->text.substr(value_part_offset(block->text));
}

void setcnf(const char* name, const char* value) {
  if (applied_since_last_change) {
    pending.clear();
    applied_since_last_change = false;
  }
  if (pending.size() >= max_changes) fatal_error("SETCNF: TOO MANY CHANGES");
  pending.push_back({name, value});
}

void applyem(const char* path) {
  applied_since_last_change = true;
  int languages = host_languages();
  auto contents = read_message_file(path, {std::string::npos, languages});
  if (!contents) return;

  std::string file = path;
  std::string directory = directory_part(file);
  std::string temp = free_temp_name(directory);
  write_temp(temp, rewritten(*contents));

  // The file is only ever replaced by renames once its new copy is whole: an
  // interruption leaves it as it was, at worst under the spare name.
  std::string spare = directory + "junk$$$$.jnk";
  if (file_exists(spare.c_str())) delete_file(spare.c_str());
  if (!rename_path(file.c_str(), spare.c_str())) {
    delete_file(temp.c_str());
    fatal_error(("APPLYEM: CAN'T RENAME \"" + file + "\"").c_str());
  }
  if (!rename_path(temp.c_str(), file.c_str())) {
    rename_path(spare.c_str(), file.c_str());
    delete_file(temp.c_str());
    fatal_error(("APPLYEM: CAN'T RENAME \"" + temp + "\"").c_str());
  }
  delete_file(spare.c_str());
}
