// MATCH expressions from query terms.
#include "platform/recman/fulltext_match.h"

namespace {

// An engine string literal: the quote doubled inside.
std::string quoted(const std::string& text) {
  std::string literal = "\"";
  for (char c : text) {
    literal += c;
    if (c == '"') literal += '"';
  }
  return literal + "\"";
}

// One term as a phrase of its words' tokens; empty when it has none.
std::string phrase_of(const fulltext_term& term, const fulltext_tokenizer& tokens) {
  std::string joined;
  for (const std::string& word : term.words) {
    for (const std::string& token : tokens(word)) {
      if (!joined.empty()) joined += ' ';
      joined += token;
    }
  }
  // Returned before quoting: quoted would turn an empty text into a pair of quotes, which the
  // caller's empty test would let through.
  if (joined.empty()) return joined;
  // The star stands outside the quotes, where FTS5 reads it as a prefix mark on the last token:
  // full and tex give "full tex" *.
  return quoted(joined) + (term.prefix ? " *" : "");
}

std::string joined_by(const std::vector<std::string>& phrases, const char* operation) {
  std::string expression;
  for (const std::string& phrase : phrases) {
    if (!expression.empty()) expression += operation;
    expression += phrase;
  }
  return "(" + expression + ")";
}

}  // namespace

match_expressions match_expressions_of(const fulltext_query& query, const fulltext_tokenizer& tokens) {
  std::vector<std::string> included, excluded;
  for (const fulltext_term& term : query.terms) {
    std::string phrase = phrase_of(term, tokens);
    if (!phrase.empty()) (term.excluded ? excluded : included).push_back(phrase);
  }
  match_expressions expressions;
  // FTS5's NOT needs a left operand, so excluded terms alone cannot form an expression.
  if (included.empty()) return expressions;
  expressions.pages = joined_by(included, " AND ");
  // Terms a and b without c or d give ("a" AND "b") NOT ("c" OR "d"); NOT binds tightest, so
  // without the parentheses it would take only "b" and "c".
  if (!excluded.empty()) expressions.pages += " NOT " + joined_by(excluded, " OR ");
  expressions.any_term = joined_by(included, " OR ");
  return expressions;
}
