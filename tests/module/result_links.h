// The links of a keyword search's result page as a visitor follows them.
#pragma once

#include <string>
#include <vector>

// The hit links of a result page, in page order, and its next-page link ("").
std::vector<std::string> hit_links(const std::string& body);
std::string next_link(const std::string& body);
