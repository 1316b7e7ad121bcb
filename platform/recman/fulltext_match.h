// The engine's query texts of a full-text query, built from its terms alone:
// every word goes in as the engine's own tokens, each phrase as one quoted
// string, so no character a visitor types can act as query syntax.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "index/fulltext.h"

// The engine's tokens of a text, as its tokenizer cuts and folds them.
using fulltext_tokenizer = std::function<std::vector<std::string>(std::string_view text)>;

struct match_expressions {
  // Which pages match: the included terms joined by AND, the excluded ones
  // after NOT. Empty when no included term is left once the words that give
  // no token are dropped: such a query matches nothing.
  std::string pages;
  // Any of the included terms: what scores titles and URLs and is marked
  // in excerpts.
  std::string any_term;
};

match_expressions match_expressions_of(const fulltext_query& query, const fulltext_tokenizer& tokens);
