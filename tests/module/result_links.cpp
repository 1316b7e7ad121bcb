/*
 * Picks links out of a result page with regular expressions that match its upper-case tags
 * exactly, so a change to that markup yields no links and no error.
 */
#include "tests/module/result_links.h"

#include <regex>

std::vector<std::string> hit_links(const std::string& body) {
  static const std::regex line(R"re(<LI><A HREF="([^"]+)")re");
  std::vector<std::string> links;
  for (std::sregex_iterator it(body.begin(), body.end(), line), end; it != end; ++it) links.push_back((*it)[1]);
  return links;
}

std::string next_link(const std::string& body) {
  static const std::regex more(R"re(<A HREF="([^"]*index=\d+)">\s*<B> MORE LINKS)re");
  std::smatch found;
  return std::regex_search(body, found, more) ? std::string(found[1]) : "";
}
