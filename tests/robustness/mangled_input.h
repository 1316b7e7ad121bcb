// Bad input made from a seeded generator, so that a failure can be replayed.
#pragma once

#include <random>
#include <string>

// Every byte but letters and digits as %XX.
std::string escaped(const std::string& bytes);

// length bytes of any value 0x00-0xFF.
std::string random_bytes(std::mt19937& random, std::size_t length);

// A search URL put together from pieces a careless or hostile client sends:
// keys in any case, repeated or unknown, stray and broken escapes, long
// values, numbers out of range, markup.
std::string mangled_search_url(std::mt19937& random);

// A ranked search URL: a KeyWord value of query syntax alone, in pairs and
// mixed with words, broken escapes, NUL, invalid UTF-8 and long text, with
// Start, Site and Look values now and then.
std::string mangled_ranked_url(std::mt19937& random);
