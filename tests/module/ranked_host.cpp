/*
 * Sets up a ranked search for tests and takes its replies apart. write_ranked_index writes the
 * keyword index and then a full-text file that describes the same pages. start_ranked starts the
 * host with short templates, and ranked_get fetches a page and picks out the marks those templates
 * leave in it. The templates and the parsing form a pair: a change to a mark or to the order of
 * fields in one must be made in the other.
 */
#include "tests/module/ranked_host.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "index/fulltext.h"
#include "index/keyed_file.h"

void RankedHost::write_ranked_index(const std::vector<ranked_page>& pages) {
  std::vector<indexed_page> records;
  for (const ranked_page& page : pages) records.push_back(page.page);
  write_index(records);
  keyed_open_mode(0);
  keyed_file* text = open_fulltext_file((root / "IDX" / "QS_WWWF.DAT").c_str());
  std::vector<std::string> sites;  // numbered from 1 in order of first appearance, as write_index does
  for (std::size_t number = 0; number < pages.size(); ++number) {
    const ranked_page& page = pages[number];
    if (std::find(sites.begin(), sites.end(), page.page.site) == sites.end()) sites.push_back(page.page.site);
    fulltext_page entry;
    // Page numbers count from 0 but site numbers from 1: pages of sites a, b, a become pages 0, 1,
    // 2 with sites 1, 2, 1.
    entry.page_number = static_cast<std::uint32_t>(number);
    entry.site_number =
        static_cast<std::uint32_t>(std::find(sites.begin(), sites.end(), page.page.site) - sites.begin() + 1);
    entry.title = page.page.title;
    entry.body = page.text;
    fulltext_add_page(text, entry);
  }
  close_keyed_file(text);
}

// Each kind of template has a block of option numbers, and the set, counted from 0, is added to
// the first of them. Set 1 therefore puts its header in option 53 and marks it "set2". The mark
// follows "<hdr", so ranked_get finds the header of either set.
option_values RankedHost::ranked_templates(int set) {
  const std::string mark = set == 0 ? "" : " set" + std::to_string(set + 1);
  return {
      {32 + set, "nosite %s|" + ref("QS_WDOMAIN") + "|" + ref("QS_WQUERY")},
      {52 + set, "<hdr" + mark + " q=" + ref("QS_WQUERY") + " kw=" + ref("QS_WKEYWORD") + " hits=" + ref("QS_WHITS") +
                     " first=" + ref("QS_WFIRST") + " last=" + ref("QS_WLAST") + " page=" + ref("QS_WSPAGE") +
                     " action=" + ref("QS_WACTION") + " site=" + ref("QS_WSITEQ") + ">\n"},
      {62 + set, "[" + ref("QS_WRANK") + "|" + ref("QS_WNUM") + "|" + ref("QS_WLINK") + "|" + ref("QS_WHTITLE") + "|" +
                     ref("QS_WEXCERPT") + "|" + ref("QS_WKSIZE") + "|" + ref("QS_WISODATE") + "]\n"},
      {72 + set, "<ftr prev=" + ref("QS_WPREVURL") + " next=" + ref("QS_WNEXTURL") + " " + ref("QS_WPREVLINK") +
                     ref("QS_WNEXTLINK") + "></body>\n"},
      {82 + set, "<end></body></html>\n"},
      {92 + set, "<home>\n"},
      {102 + set, "<next " + ref("QS_WURLNEXT") + ">\n"},
      {112 + set, "<nope q=" + ref("QS_WQUERY") + " hits=" + ref("QS_WHITS") + "></body>\n"},
  };
}

// try_emplace leaves an entry that is already there, so whatever the caller passes in changes wins
// over these defaults. A test that gives its own option 62 still gets all the other templates, and
// a 122 in changes overrides the ranked argument.
void RankedHost::start_ranked(option_values changes, const std::string& ranked) {
  changes.try_emplace(122, ranked);
  changes.try_emplace(11, "/docs/WGScoutex.htm");
  changes.try_emplace(12, "5");
  changes.try_emplace(31, "HTTP/1.0 200 OK\nContent-Type: text/html\nContent-Length: %s\nDate: %s\n\n");
  for (int set : {0, 1}) {
    for (const auto& [number, text] : ranked_templates(set)) changes.try_emplace(number, text);
  }
  start_search(changes);
}

namespace {

// Returns the text from the first occurrence of start up to the line's end, without the newline,
// or an empty string if start is absent. On a last line without a newline the length becomes huge
// and substr stops at the end of the body.
std::string line_starting(const std::string& body, const std::string& start) {
  const std::size_t at = body.find(start);
  if (at == std::string::npos) return "";
  return body.substr(at, body.find('\n', at) - at);
}

}  // namespace

ranked_reply RankedHost::ranked_get(const std::string& url, int protocol) {
  const search_reply reply = get(url, protocol);
  ranked_reply out;
  out.body = reply.body;
  // The body is the tail of the reply, so cutting off its length leaves the head with its blank
  // line.
  out.head = reply.bytes.substr(0, reply.bytes.size() - reply.body.size());
  // The status begins at offset 9, after "HTTP/1.0 "; without such a head, status keeps its
  // default.
  if (reply.handled && out.head.rfind("HTTP/1.", 0) == 0) out.status = std::atoi(out.head.c_str() + 9);
  out.header = line_starting(out.body, "<hdr");
  out.footer = line_starting(out.body, "<ftr");
  out.nope = line_starting(out.body, "<nope");
  out.next = out.body.find("<next ") != std::string::npos;
  out.home = out.body.find("<home>") != std::string::npos;
  // Matches the seven fields of template 62 or 63, such as [1|1|link|title|excerpt|2
  // KB|2024-05-01]. A line whose values hold an extra bar does not match and is missing from
  // lines, so tests notice it by the count.
  static const std::regex line(R"(\[(\d+)\|(\d+)\|([^|]*)\|([^|]*)\|([^|]*)\|([^|]*)\|([^|\]]*)\]\n)");
  for (std::sregex_iterator it(out.body.begin(), out.body.end(), line), end; it != end; ++it) {
    out.lines.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5], (*it)[6], (*it)[7]});
  }
  return out;
}
