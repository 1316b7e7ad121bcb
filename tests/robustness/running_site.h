// Helpers around a running wghost (tests/support/site_host.h) for tests
// that replace its web site and re-index it while it serves: the site's
// files, what its hit links promise, whole result pages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/module/result_links.h"
#include "tests/support/http_client.h"
#include "tests/support/site_host.h"

// The host's web site directory (C:\WGSERV\WWW).
std::filesystem::path site_directory(const site_host& host);

// Empties the web site, leaving the start page (never indexed) and the
// module's page files (QS_WWW) in place.
void clear_site(const site_host& host);

// Writes a file below the web site ("club/a.htm"), directories made.
void write_page(const site_host& host, const std::string& relative, const std::string& bytes);

// The file a hit link names, or "" when the link is not one of this site's.
std::filesystem::path file_of_link(const site_host& host, const std::string& link);

// True when the file holds a word (letters and digits) beginning with
// keyword, in any letter case: what a hit for keyword promises.
bool file_has_word_beginning(const std::filesystem::path& file, const std::string& keyword);

// A search URL for a keyword (nothing escaped).
std::string search_url(const std::string& keyword);

// Checks a search reply: a 200 whose length is what was sent and whose body
// is a whole result page or the no-hits page. "" when sound, else what is
// wrong.
std::string result_page_fault(const http_reply& reply);
