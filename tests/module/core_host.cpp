/*
 * Builds a small host installation in a temporary directory and runs the module inside it. SetUp
 * maps drive C and writes the web server's options, start_host brings up the services, and
 * start_module writes and compiles the module's options before calling its entry. Options are
 * known by their position in the file, so the order in default_options must match the numbers that
 * tests pass in. The running flag lets a test stop the host itself without TearDown doing it
 * again.
 */
#include "tests/module/core_host.h"

#include <cstdlib>
#include <fstream>

#include "host/dos_path.h"
#include "host/message_file.h"
#include "module/lifecycle.h"
#include "module/state.h"
#include "platform/wghost/host_harness.h"

namespace {

struct option_line {
  const char* name;
  char type;
  std::string text;
};

// The module's options 1..121 in file order, with working defaults.
std::vector<option_line> default_options() {
  // These eleven are options 1 to 11, which puts the ten unnamed hit limits after them at 12 to
  // 21.
  std::vector<option_line> options = {
      {"TITLE", 'S', "QS_WWW"},     {"INDXDIR", 'S', "C:\\IDX"},  {"SERVER", 'S', "C:\\WWW"},
      {"IDXDIR", 'S', "C:\\IDX\\"}, {"MINKEY", 'N', "3"},         {"DOMAIN", 'S', "www.example.com"},
      {"MAXTIME", 'N', "60"},       {"SKIP1", 'S', ""},           {"SKIP2", 'S', ""},
      {"SKIP3", 'S', ""},           {"SRCHPATH", 'S', "/search"},
  };
  for (int set = 0; set < 10; ++set) options.push_back({nullptr, 'N', "10"});
  // Options 22 to 31; the 90 templates that follow take 32 to 121.
  const std::vector<option_line> general = {
      {"STARTPG", 'S', "start.htm"},
      {"GFXDIR", 'S', "C:\\GFX\\"},
      {"DEFSET", 'N', "1"},
      {"LOOKOK", 'Y', "YES"},
      {"DEFSITE", 'S', "www.example.com"},
      {"LOGREQ", 'Y', "NO"},
      {"LOGLIFE", 'Y', "YES"},
      {"LOGSRCH", 'Y', "NO"},
      {"SPARE", 'S', ""},
      {"HEAD", 'T', "HTTP/1.0 200 OK\nContent-Length: %s\nDate: %s\n\n"},
  };
  options.insert(options.end(), general.begin(), general.end());
  for (int i = 0; i < 90; ++i) options.push_back({nullptr, 'T', "<html><body>template</body></html>"});
  return options;
}

const char* const template_names[] = {"NOSITE", "WRONGKE", "WWWHDR",  "WWWLIN", "WWWFTR",
                                      "WWWEND", "WWWHOME", "WWWNEXT", "WWWNOPE"};

std::string option_name(int number, const option_line& line) {
  if (line.name) return line.name;
  if (number >= 12 && number <= 21) return "MAXHITS" + std::to_string(number - 12);
  // Nine names with ten sets each: option 45 has index 13, which gives "WRONGKE3".
  const int index = number - 32;
  return template_names[index / 10] + std::to_string(index % 10);
}

// A closing brace would end the value early, so it and the tilde itself get a tilde in front:
// "a}b~" becomes "a~}b~~".
std::string escape_braces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '}' || c == '~') out += '~';
    out += c;
  }
  return out;
}

}  // namespace

void CoreHost::SetUp() {
  setenv("DOS_DRIVES", ("C=" + root.string()).c_str(), 1);
  unsetenv("MCVPATH");
  for (const char* directory : {"IDX", "WWW", "GFX"}) std::filesystem::create_directory(root / directory);
  // The web server's own settings, its document directory (option 11)
  // pointed at ours.
  const message_contents shipped = parse_message_text(read_whole(std::string(QS_SOURCE_DIR) + "/dist/GALWEBD.MSG"));
  // Index 10 is replaced below, so the file must hold at least eleven blocks.
  ASSERT_GE(shipped.blocks.size(), 11u) << "dist/GALWEBD.MSG is needed";
  std::string web_options;
  for (std::size_t i = 0; i < shipped.blocks.size(); ++i) {
    const message_block& block = shipped.blocks[i];
    web_options += block.comment + "\n" + block.name + " {" +
                   escape_braces(i == 10 ? std::string("C:\\WWW") : block.text) + "}" + block.rest_of_line + "\n\n";
  }
  write_file(root / "GALWEBD.MSG", web_options);
}

void CoreHost::TearDown() {
  if (running) stop();
}

void CoreHost::write_options(const option_values& changes) {
  std::vector<option_line> options = default_options();
  std::string file = "Module options for the tests\n\n";
  // Numbers start at 1 and the vector at 0. Apart from 122, changes for numbers beyond the list
  // are ignored.
  for (int number = 1; number <= static_cast<int>(options.size()); ++number) {
    option_line line = options[number - 1];
    if (auto change = changes.find(number); change != changes.end()) line.text = change->second;
    file += option_name(number, line) + " {" + escape_braces(line.text) + "} " + line.type;
    file += line.type == 'N' ? " -1000 1000 number\n\n" : " option\n\n";
  }
  // Options appended later are in the file only when a test gives them, as
  // in an option file of an older version.
  if (auto ranked = changes.find(122); ranked != changes.end()) {
    file += "RANKED {" + escape_braces(ranked->second) + "} B option\n\n";
  }
  write_file(root / "QS_WWW.MSG", file);
}

void CoreHost::start_host() {
  write_options();
  host_services_start();
  running = true;
}

// Compiling must follow writing, or QS_WWW.MCV would lack the changes. This overwrites the default
// options that start_host wrote.
void CoreHost::start_module(const option_values& changes) {
  write_options(changes);
  compile_message_file("QS_WWW.MSG", "QS_WWW.MCV");
  _INIT__QS_WWW();
}

void CoreHost::stop() {
  // Cleared first, so that TearDown does not shut the host down a second time.
  running = false;
  host_shutdown();
}

// A DOS path without a host counterpart gives an empty path.
std::filesystem::path CoreHost::host_file(const std::string& dos_path) const {
  return host_path(dos_path).value_or("");
}

// A missing audit file gives an empty list, because the first read already fails.
std::vector<std::string> CoreHost::audit_lines() const {
  std::vector<std::string> lines;
  std::ifstream audit(root / "AUDIT.TXT");
  for (std::string line; std::getline(audit, line);) lines.push_back(line);
  return lines;
}
