// Helpers around a running wghost (tests/module/search_running_host.h) for
// tests that replace its web site and re-index it while it serves: the
// indexer as a child process, hit links of a result page, raw connections.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/module/search_running_host.h"

// The host's web site directory (C:\WGSERV\WWW).
std::filesystem::path site_directory(const running_host& host);

// Empties the web site, leaving the start page (never indexed) and the
// module's page files (QS_WWW) in place.
void clear_site(const running_host& host);

// Writes a file below the web site ("club/a.htm"), directories made.
void write_page(const running_host& host, const std::string& relative, const std::string& bytes);

// Starts the indexer over C:\WGSERV\WWW for www.example.com, as the sysop
// would in the host directory; wait_indexer returns its exit status (-1
// when it did not exit normally).
pid_t start_indexer(const running_host& host);
int wait_indexer(pid_t indexer);
inline int run_indexer(const running_host& host) { return wait_indexer(start_indexer(host)); }

// The file a hit link names, or "" when the link is not one of this site's.
std::filesystem::path file_of_link(const running_host& host, const std::string& link);

// True when the file holds a word (letters and digits) beginning with
// keyword, in any letter case: what a hit for keyword promises.
bool file_has_word_beginning(const std::filesystem::path& file, const std::string& keyword);

// A search URL for a keyword (nothing escaped).
std::string search_url(const std::string& keyword);

// Checks a search reply: a 200 whose length is what was sent and whose body
// is a whole result page or the no-hits page. "" when sound, else what is
// wrong.
std::string result_page_fault(const http_reply& reply);

// Raw TCP to the host: connect (-1 on failure), send everything, read what
// comes until the peer closes or `idle_ms` pass without a byte.
int connect_to(int port);
void send_all(int connection, const std::string& bytes);
std::string read_until_quiet(int connection, int idle_ms);
