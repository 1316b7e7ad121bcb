/*
 * Writes a small index of keyword, page and domain files, starts the module with short marker
 * templates, and cuts each reply into values a test can compare. A test calls write_index first,
 * then start_search, then get. The templates and the patterns in get belong together: a hit line
 * must keep its "[number:link]" form and the next line its "<next ...>" form, or hits and
 * next_link stay empty.
 */
#include "tests/module/search_host.h"

#include <regex>

#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/records.h"
#include "platform/wghost/host_harness.h"

// Wraps a name in the form the module's text expansion looks for, so templates can name variables
// without spelling out the control characters.
std::string ref(const std::string& name) { return std::string("\x01") + "NB" + name + "\x01"; }

namespace {

// The length is the record size and must belong to the same record as the spec, so callers pass
// the two as a pair.
keyed_file* create_and_open(const std::filesystem::path& path, const std::vector<std::uint8_t>& spec, int length) {
  create_index_file(path.c_str(), spec);
  return open_keyed_file(path.c_str(), length);
}

}  // namespace

void SearchHost::write_index(const std::vector<indexed_page>& pages) {
  keyed_open_mode(0);
  keyed_file* keywords = create_and_open(root / "IDX" / "QS_WWWK.DAT", keyword_file_spec(), keydat::size);
  keyed_file* page_records = create_and_open(root / "IDX" / "QS_WWWP.DAT", page_file_spec(), pagedat::size);
  keyed_file* domains = create_and_open(root / "IDX" / "QS_WWWD.DAT", domain_file_spec(), domaindat::size);
  std::vector<std::string> sites;
  for (std::size_t number = 0; number < pages.size(); ++number) {
    const indexed_page& page = pages[number];
    std::size_t site = 0;
    while (site < sites.size() && sites[site] != page.site) ++site;
    // Sites are numbered from 1 in order of first appearance, and pages from 0. A second page of a
    // known site reuses its number and adds no domain record.
    if (site == sites.size()) {
      sites.push_back(page.site);
      DomainDat domain{};
      put_text(domain.data(), domaindat::site_url, domaindat::site_url_width, page.site);
      put_u32(domain.data(), domaindat::site_number, static_cast<std::uint32_t>(site + 1));
      // insert_record takes no file, so the select before it decides where the record goes.
      select_keyed_file(domains);
      insert_record(domain.data());
      reselect_keyed_file();
    }
    select_keyed_file(keywords);
    for (const std::string& word : page.words) {
      KeyDat key{};
      put_u32(key.data(), keydat::page_number, static_cast<std::uint32_t>(number));
      put_text(key.data(), keydat::keyword, keydat::keyword_width, word);
      put_u32(key.data(), keydat::site_number, static_cast<std::uint32_t>(site + 1));
      insert_record(key.data());
    }
    reselect_keyed_file();
    PageDat record{};
    put_u32(record.data(), pagedat::page_number, static_cast<std::uint32_t>(number));
    put_text(record.data(), pagedat::site_url, pagedat::text_width, page.site);
    put_text(record.data(), pagedat::dos_directory, pagedat::text_width, "C:\\WWW");
    put_text(record.data(), pagedat::file_name, pagedat::text_width, page.file_name);
    put_text(record.data(), pagedat::title, pagedat::text_width, page.title);
    put_u32(record.data(), pagedat::file_size, page.size);
    put_u16(record.data(), pagedat::file_date, page.date);
    select_keyed_file(page_records);
    insert_record(record.data());
    reselect_keyed_file();
  }
  close_keyed_file(keywords);
  close_keyed_file(page_records);
  close_keyed_file(domains);
}

// The set is added to each base number: set 2 puts the header in option 54 and the hit line in 64.
option_values SearchHost::search_templates(int set) {
  return {
      {32 + set, "nosite %s|%s|" + ref("QS_WDOMAIN")},
      {42 + set, "wrong %s|%s|" + ref("QS_WKEYWORD")},
      {52 + set, "<hdr " + ref("QS_WKEYWORD") + "|" + ref("QS_WURL") + " set" + ref("QS_WLOOK") + " page" +
                     ref("QS_WSPAGE") + ">\n"},
      {62 + set, "[" + ref("QS_WNUM") + ":" + ref("QS_WFURL") + "]\n"},
      {72 + set, "<ftr></body>\n"},
      {82 + set, "<end></body></html>\n"},
      {92 + set, "<home>\n"},
      {102 + set, "<next " + ref("QS_WURLNEXT") + ">\n"},
      {112 + set, "<nope " + ref("QS_WKEYWORD") + "></body>\n"},
  };
}

void SearchHost::start_search(option_values changes) {
  // try_emplace leaves an entry that exists alone, so a text given by the test wins over the
  // standard one.
  for (const auto& [number, text] : search_templates()) changes.try_emplace(number, text);
  start(changes);
}

search_reply SearchHost::get(const std::string& url, int protocol) {
  const host_reply reply = host_handle_request(url.c_str(), static_cast<std::uint16_t>(protocol));
  search_reply out;
  out.handled = reply.handled;
  out.bytes = reply.bytes;
  const std::size_t head_end = reply.bytes.find("\r\n\r\n");
  // Without the blank line that ends a head, all the bytes count as body.
  out.body = head_end == std::string::npos ? reply.bytes : reply.bytes.substr(head_end + 4);
  static const std::regex hit(R"(\[(\d+:[^\]]*)\])");
  for (std::sregex_iterator it(out.body.begin(), out.body.end(), hit), end; it != end; ++it) {
    out.hits.push_back((*it)[1]);
  }
  static const std::regex next("<next ([^>]*)>");
  std::smatch found;
  if (std::regex_search(out.body, found, next)) out.next_link = found[1];
  out.home = out.body.find("<home>") != std::string::npos;
  return out;
}
