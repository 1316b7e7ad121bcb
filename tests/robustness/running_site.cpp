/*
 * Manages the web site files of a running host and judges its search replies against them. Paths
 * are built from site_directory, so a page stored by write_page is found again by file_of_link
 * when a hit names it. The checks return a value or a fault text instead of asserting, which
 * leaves the reporting to the caller.
 */
#include "tests/robustness/running_site.h"

#include <algorithm>
#include <cctype>

#include "host/text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

fs::path site_directory(const site_host& host) { return host.drive_c / "WGSERV" / "WWW"; }

void clear_site(const site_host& host) {
  // Only top-level names are compared; any other directory goes with all it contains.
  for (const fs::directory_entry& entry : fs::directory_iterator(site_directory(host)))
    if (entry.path().filename() != "Scoutex.htm" && entry.path().filename() != "QS_WWW") fs::remove_all(entry.path());
}

void write_page(const site_host& host, const std::string& relative, const std::string& bytes) {
  write_file(site_directory(host) / relative, bytes);
}

fs::path file_of_link(const site_host& host, const std::string& link) {
  static const std::string front = "http://www.example.com/";
  if (link.rfind(front, 0) != 0) return {};
  return site_directory(host) / link.substr(front.size());
}

bool file_has_word_beginning(const fs::path& file, const std::string& keyword) {
  const std::string text = read_whole(file);
  const auto blind = [](char a, char b) { return lower_char(a) == lower_char(b); };
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && !std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
    // The run must start with the keyword: mod matches Modem but not xmodem. The length test comes
    // first because equal would otherwise read past the run.
    if (at - start >= keyword.size() && std::equal(keyword.begin(), keyword.end(), text.begin() + start, blind))
      return true;
  }
  return false;
}

std::string search_url(const std::string& keyword) { return "/WGScoutex.htm?KeyWord=" + keyword; }

std::string result_page_fault(const http_reply& reply) {
  if (reply.status != 200) return "status " + std::to_string(reply.status) + ":\n" + reply.head;
  if (reply.header("Content-Length") != std::to_string(reply.body.size()))
    return "Content-Length " + reply.header("Content-Length") + " for " + std::to_string(reply.body.size()) + " bytes";
  static const std::string credit = "written by the QS_WWW developers -- >\n";
  // The credit is the last text of a page, so its absence shows a page cut short. The size test
  // keeps the subtraction from wrapping round.
  if (reply.body.size() < credit.size() ||
      reply.body.compare(reply.body.size() - credit.size(), credit.size(), credit) != 0)
    return "the page does not end with its credit comment:\n" + reply.body;
  const bool nope = reply.body.find("There are no web pages at") != std::string::npos;
  const bool hits = !hit_links(reply.body).empty();
  // Exactly one of the two must hold; both together are as much a fault as neither.
  if (nope == hits) return "neither a result page nor the no-hits page:\n" + reply.body;
  return "";
}
