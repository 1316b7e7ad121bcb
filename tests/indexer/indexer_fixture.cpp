/*
 * Runs the indexer as a child process against a throwaway tree that stands for a DOS drive, then
 * reads the index files back so that tests can compare them. SetUp makes the directories, maps the
 * drives and compiles the option file, which has to happen before a run. run() and
 * run_killed_after() write the keyboard file first, since start() opens it in the child. The
 * readers go through all_records() or the full-text search, open the files in the test's own
 * process, and so belong after the child has been waited for.
 */
#include "indexer_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "host/message_file.h"
#include "index/fulltext.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "tests/tools/nobody_program.h"

namespace fs = std::filesystem;

namespace {

const std::map<int, std::string> default_options = {
    {3, "NO"}, {4, "C:\\DATA\\"}, {5, "2"}, {6, "60"}, {7, "htm html"}, {8, ""}, {9, ""}, {10, ""},
};

// Walks the file in the order of the given key and copies each record out, so the result stays
// valid after the file is closed. N must be the file's record length. A missing file gives an
// empty vector, as an empty one does.
template <std::size_t N>
std::vector<std::array<std::uint8_t, N>> all_records(const fs::path& path, int key) {
  std::vector<std::array<std::uint8_t, N>> records;
  if (!fs::exists(path)) return records;
  // The query calls below take no file argument and work on state kept by the keyed-file code, so
  // don't open another keyed file inside the walk.
  keyed_file* file = open_keyed_file(path.c_str(), static_cast<int>(N));
  std::array<std::uint8_t, N> record{};
  // query_key already stands on the first record, hence do/while: stepping before the read would
  // lose it. With no records it returns false and the loop is skipped.
  if (query_key(nullptr, key, key_query::first)) {
    do {
      read_at_position(record.data(), record_position(), key);
      records.push_back(record);
    } while (query_step());
  }
  close_keyed_file(file);
  return records;
}

std::string text_of(const std::uint8_t* record, int offset, int width) {
  return std::string(get_text(record, offset, width));
}

}  // namespace

void IndexerFixture::SetUp() {
  // Whole minutes, so an offset of 90 seconds has a seconds part of exactly 30. Thirty days back
  // keeps stamped times in the past for any offset below that.
  stamp_base = std::chrono::floor<std::chrono::minutes>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  fs::create_directories(root / "run");
  fs::create_directories(root / "data");
  fs::create_directories(root / "web");
  // Both drives lead to the same root. This must precede write_options(), which compiles the
  // message file in this process through C: paths; the child inherits the variable too.
  setenv("DOS_DRIVES", ("C=" + root.string() + ";O=" + root.string()).c_str(), 1);
  write_options();
}

void IndexerFixture::write(const std::string& relative, const std::string& bytes) {
  write_file(root / relative, bytes);
}

void IndexerFixture::remove(const std::string& relative) { fs::remove(root / relative); }

void IndexerFixture::stamp(const std::string& relative, int seconds) {
  fs::last_write_time(root / relative, stamp_base + std::chrono::seconds(seconds));
}

void IndexerFixture::write_options(const std::map<int, std::string>& changed) {
  std::map<int, std::string> options = default_options;
  for (const auto& [number, value] : changed) options[number] = value;
  std::string msg = "LEVEL1 {x} S first\nLEVEL2 {x} S second\n";
  // Indexed by option number; 0 to 2 are empty because the loop starts at 3, after the two LEVEL
  // lines.
  const char* names[] = {"", "", "", "ACCEL", "DATADIR", "MINLEN", "TIMELIM", "EXTS", "XWORDS", "XFILES", "XDIRS"};
  const char* types[] = {"", "", "", "B", "S", "N 2 30", "N 5 360", "T", "T", "T", "T"};
  for (int n = 3; n <= 10; ++n) msg += std::string(names[n]) + " {" + options[n] + "} " + types[n] + " option\n";
  // The lines carry names but no numbers, so an option's number is its place in the file. 111
  // fillers, for 11 to 121, put RANKED at 122.
  if (options.count(122) != 0) {
    for (int n = 11; n < 122; ++n) msg += "FILL" + std::to_string(n) + " {x} S filler\n";
    msg += "RANKED {" + options[122] + "} B ranked search\n";
  }
  write("run/QS_WWW.MSG", msg);
  compile_message_file("C:\\RUN\\QS_WWW.MSG", "C:\\RUN\\QS_WWW.MCV");
}

int IndexerFixture::start(const std::vector<std::string>& arguments, const std::string& clock) {
  fs::path out = root / "run" / "stdout.out";
  std::string program = std::string(QS_BIN_DIR) + "/indexer";
  // Settled before the fork, while this process still has root's rights; the child gives them up
  // before execv.
  if (as_nobody && geteuid() == 0) program = program_nobody_can_run(program);
  pid_t child = fork();
  // The child must leave through execv or _exit. Returning would run the rest of the test a second
  // time in a copy of the test process.
  if (child == 0) {
    if (chdir((root / "run").c_str()) != 0) _exit(127);
    if (!clock.empty()) setenv("DOS_CLOCK", clock.c_str(), 1);
    if (as_nobody) become_nobody_if_root();
    if (file_size_limit != 0) {
      // The signal's default action would kill the indexer. An ignored signal stays ignored across
      // execv, as the limit stays set, so an oversized write fails with EFBIG instead. The limit
      // covers stdout.out as well.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Relative to the run directory entered above. The file must exist by now, so callers write it
    // before start().
    int in = open("keys.in", O_RDONLY);
    int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(output, 1);
    // execv wants writable char pointers, so the arguments are copied; program and copies must
    // live until the call. The null pointer ends the list.
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

void IndexerFixture::run_killed_after(int milliseconds) {
  write("run/keys.in", "");
  pid_t child = start({"C:\\WEB", "bbs.example"}, "");
  usleep(static_cast<useconds_t>(milliseconds) * 1000);
  // The child may have finished already. Until waitpid collects it, its process number isn't
  // reused, so the signal can't hit another process.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

indexer_output IndexerFixture::run(const std::vector<std::string>& arguments, const std::string& keys,
                                   const std::string& clock) {
  write("run/keys.in", keys);
  fs::path out = root / "run" / "stdout.out";
  fs::path log = root / "run" / "QS_WWWE.LOG";
  // The log is removed first, so lines of an earlier run can't get into this result.
  fs::remove(log);
  pid_t child = start(arguments, clock);
  int status = 0;
  waitpid(child, &status, 0);
  indexer_output result;
  // -1 means the child was ended by a signal; 127 can also come from start(), when chdir or execv
  // failed.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.stdout_text = read_whole(out);
  std::istringstream lines(read_whole(log));
  // The prefix is 21 characters: 11 for "DD-MON-YY, " and 10 for "HH:MM:SS: ". A line no longer
  // than that is kept whole.
  for (std::string line; std::getline(lines, line);) {
    // "DD-MON-YY, HH:MM:SS: text"
    std::string text = line.size() > 21 ? line.substr(21) : line;
    if (text.rfind("Summary: ", 0) == 0)
      result.summary = text;
    else
      result.log.push_back(text);
  }
  return result;
}

path_list IndexerFixture::stored(const std::string& directory) {
  path_list paths;
  // Duplicates are kept, so a page stored twice shows up twice, unlike in page_numbers().
  for (const stored_page& page : pages(directory)) paths.push_back(page.dos_directory + page.file_name);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<stored_page> IndexerFixture::pages(const std::string& directory) {
  std::vector<stored_page> result;
  for (const auto& record : all_records<pagedat::size>(root / directory / "QS_WWWP.DAT", pagedat::key_page)) {
    stored_page page;
    page.number = get_u32(record.data(), pagedat::page_number);
    page.site_url = text_of(record.data(), pagedat::site_url, pagedat::text_width);
    page.dos_directory = text_of(record.data(), pagedat::dos_directory, pagedat::text_width);
    page.file_name = text_of(record.data(), pagedat::file_name, pagedat::text_width);
    page.title = text_of(record.data(), pagedat::title, pagedat::text_width);
    // Copied by width rather than through text_of, so the bytes after the text's end can be
    // compared too.
    page.excerpt.assign(reinterpret_cast<const char*>(record.data()) + pagedat::excerpt, pagedat::excerpt_width);
    page.date = get_u16(record.data(), pagedat::file_date);
    page.time = get_u16(record.data(), pagedat::file_time);
    page.size = get_u32(record.data(), pagedat::file_size);
    result.push_back(page);
  }
  return result;
}

std::vector<stored_keyword> IndexerFixture::keywords(const std::string& directory) {
  std::vector<stored_keyword> result;
  for (const auto& record : all_records<keydat::size>(root / directory / "QS_WWWK.DAT", keydat::key_page_word))
    result.push_back({get_u32(record.data(), keydat::page_number),
                      text_of(record.data(), keydat::keyword, keydat::keyword_width),
                      get_u32(record.data(), keydat::site_number)});
  return result;
}

std::map<std::string, std::uint32_t> IndexerFixture::sites(const std::string& directory) {
  std::map<std::string, std::uint32_t> result;
  for (const auto& record : all_records<domaindat::size>(root / directory / "QS_WWWD.DAT", domaindat::key_site))
    result[text_of(record.data(), domaindat::site_url, domaindat::site_url_width)] =
        get_u32(record.data(), domaindat::site_number);
  return result;
}

// The result points into the caller's vector and is good only as long as that lives; words_of()
// keeps its own copy for this reason. Null when no page has the path.
const stored_page* IndexerFixture::page_named(const std::vector<stored_page>& all, const std::string& path) {
  for (const stored_page& page : all)
    if (page.dos_directory + page.file_name == path) return &page;
  return nullptr;
}

std::set<std::string> IndexerFixture::words_of(const std::string& path, const std::string& directory) {
  std::set<std::string> words;
  std::vector<stored_page> all = pages(directory);
  const stored_page* page = page_named(all, path);
  if (page == nullptr) return words;
  for (const stored_keyword& keyword : keywords(directory))
    if (keyword.page_number == page->number) words.insert(keyword.keyword);
  return words;
}

// Replaces numbers by what they stand for, so two indexes that numbered their pages differently
// still compare equal. A keyword "cafe" with site number 7 becomes "cafe@" plus the URL stored for
// site 7.
std::map<std::string, std::string> IndexerFixture::contents(const std::string& directory) {
  std::map<std::uint32_t, std::string> site_of_number;
  for (const auto& [url, number] : sites(directory)) site_of_number[number] = url;
  std::map<std::uint32_t, std::set<std::string>> words;
  for (const stored_keyword& keyword : keywords(directory))
    words[keyword.page_number].insert(keyword.keyword + "@" + site_of_number[keyword.site_number]);
  std::map<std::string, std::string> result;
  for (const stored_page& page : pages(directory)) {
    std::string& text = result[page.dos_directory + page.file_name];
    text = page.site_url + "|" + page.title + "|" + page.excerpt + "|" + std::to_string(page.size) + "|" +
           std::to_string(page.date) + "|" + std::to_string(page.time) + "|";
    for (const std::string& word : words[page.number]) text += word + " ";
    // Whatever is left in the map after this loop belongs to no stored page and is reported below
    // as an orphan.
    words.erase(page.number);
  }
  // Keywords of no page would be found by a search too.
  for (const auto& [number, set] : words) result["orphan " + std::to_string(number)] = std::to_string(set.size());
  return result;
}

std::set<std::uint32_t> IndexerFixture::page_numbers(const std::string& directory) {
  std::set<std::uint32_t> numbers;
  for (const stored_page& page : pages(directory)) numbers.insert(page.number);
  return numbers;
}

std::set<std::uint32_t> IndexerFixture::fulltext_pages(const std::string& word, const std::string& directory) {
  std::set<std::uint32_t> numbers;
  fs::path path = root / directory / "QS_WWWF.DAT";
  if (!fs::exists(path)) return numbers;
  // The mode is set apart from the open call and outlasts it. It goes back to 0 below, so that
  // later opens in this process, such as those of all_records, don't inherit it.
  keyed_open_mode(-2);
  keyed_file* file = open_fulltext_file(path.c_str());
  fulltext_result found = fulltext_search(file, {{{{word}, false, false}}, {}}, 0, 100000);
  close_keyed_file(file);
  keyed_open_mode(0);
  // Several hits on one page collapse into one number.
  for (const fulltext_hit& hit : found.hits) numbers.insert(hit.page_number);
  return numbers;
}
