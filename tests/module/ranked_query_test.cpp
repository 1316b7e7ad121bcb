// The ranked search's query: a form value decoded, and cut into terms.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "module/ranked_query.h"

namespace {

// The value is read byte by byte: "+" is a blank, "%" with two hex digits is that byte, and any
// other "%" stays as typed. A control character becomes one blank, so CR LF gives two, while the
// two bytes of %C2%85 are one character and give one. Bytes that are not valid UTF-8 give a blank
// each: in "%FF%C3x%ED%A0%80" that is one for FF, one for the C3 that "x" cuts short, and three
// for the surrogate.
TEST(RankedQuery, DecodeFormValue) {
  struct test_case {
    std::string value;
    std::string text;
  } cases[] = {
      {"a+b%20c", "a b c"},
      {"%C3%BCber",
       "\xC3\xBC"
       "ber"},
      {"%c3%bcber",
       "\xC3\xBC"
       "ber"},
      {"%2B%25", "+%"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g%", "%zz%4g%"},
      {"a%00b", "a b"},
      {std::string("a\0b", 3), "a b"},
      {"a%0D%0Ab%09c%7F", "a  b c "},
      {"%C2%85", " "},                 // a C1 control
      {"%FF%C3x%ED%A0%80", "  x   "},  // invalid bytes, a cut sequence, a surrogate
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%C0%AF", "  "},  // overlong
      {"", ""},
  };
  for (const test_case& c : cases) EXPECT_EQ(decode_form_value(c.value), c.text) << c.value;
}

// Holds the fields of a fulltext_term that the tests compare, with an equality of its own. The
// order of the fields matters to the tables below: {{"sel"}, true} is a prefix term, {{"ta"},
// false, true} an excluded one.
struct expected_term {
  std::vector<std::string> words;
  bool prefix = false;
  bool excluded = false;
  bool operator==(const expected_term&) const = default;
};
using term_list = std::vector<expected_term>;

term_list terms_of(std::string_view query) {
  term_list terms;
  // The range binds to a member of the returned query, which keeps that temporary alive for the
  // whole loop.
  for (const fulltext_term& t : parse_ranked_query(query).terms) terms.push_back({t.words, t.prefix, t.excluded});
  return terms;
}

// Lets a failed comparison print its terms readably: an excluded phrase shows as -[drop,table,]
// and a prefix as [sel,]*.
std::ostream& operator<<(std::ostream& out, const expected_term& t) {
  out << (t.excluded ? "-" : "") << "[";
  for (const std::string& w : t.words) out << w << ",";
  return out << "]" << (t.prefix ? "*" : "");
}

// A star makes a prefix when the word before it has three characters or more, counted as
// characters and not bytes: "\xC3\xBC" "b*" is three bytes but two characters and loses its star.
// In a phrase the last word decides, with the star inside or after the closing quote. AND, OR, NOT
// and NEAR are plain words, and a minus with no word attached is dropped.
TEST(RankedQuery, Terms) {
  struct test_case {
    std::string query;
    term_list terms;
  } cases[] = {
      {"create index", {{{"create"}}, {{"index"}}}},
      {"  pg_dump   9.6 e-mail ", {{{"pg_dump"}}, {{"9.6"}}, {{"e-mail"}}}},
      {"\xC3\xBC"
       "ber",
       {{{"\xC3\xBC"
          "ber"}}}},
      {"sel*", {{{"sel"}, true}}},
      {"se* s* \xC3\xBC"
       "b* \xC3\xBC"
       "be*",
       {{{"se"}},
        {{"s"}},
        {{"\xC3\xBC"
          "b"}},
        {{"\xC3\xBC"
          "be"},
         true}}},
      {"\"alter t*\" -ta*", {{{"alter", "t"}}, {{"ta"}, false, true}}},
      {"(sel*) [a] {b} 'c' \"d", {{{"sel"}, true}, {{"a"}}, {{"b"}}, {{"c"}}, {{"d"}}}},
      {"-vacuum full", {{{"vacuum"}, false, true}, {{"full"}}}},
      {"- x -", {{{"x"}}}},
      {"\"create table\" as", {{{"create", "table"}}, {{"as"}}}},
      {"\"one\"", {{{"one"}}}},
      {"-\"drop table\"", {{{"drop", "table"}, false, true}}},
      {"\"alter tab*\"", {{{"alter", "tab"}, true}}},
      {"\"alter tab\"*", {{{"alter", "tab"}, true}}},
      {"\"unclosed phrase here", {{{"unclosed", "phrase", "here"}}}},
      {"\"a\"b", {{{"a"}}, {{"b"}}}},
      {"\" - ( ) \" x", {{{"x"}}}},
      {"a NEAR b AND c OR d NOT e",
       {{{"a"}}, {{"NEAR"}}, {{"b"}}, {{"AND"}}, {{"c"}}, {{"OR"}}, {{"d"}}, {{"NOT"}}, {{"e"}}}},
      {"NEAR(a b)", {{{"NEAR(a"}}, {{"b"}}}},
      {"col:value a:", {{{"col:value"}}, {{"a:"}}}},
      {std::string("a\0b", 3), {{{"a"}}, {{"b"}}}},
      {"", {}},
  };
  for (const test_case& c : cases) EXPECT_EQ(terms_of(c.query), c.terms) << c.query;
}

// What a visitor may type never gives a term without a letter or digit.
TEST(RankedQuery, PunctuationGivesNoEmptyTerm) {
  std::string punctuation;
  for (char c = 0x21; c < 0x7F; ++c)
    if (!std::isalnum(static_cast<unsigned char>(c))) punctuation += c;
  std::vector<std::string> queries;
  // The 32 ASCII punctuation characters give 34 queries each: alone, before an "x", and followed
  // by each of the 32. That makes 1088.
  for (const char a : punctuation) {
    queries.push_back(std::string(1, a));
    queries.push_back(std::string(1, a) + "x");
    for (const char b : punctuation) queries.push_back(std::string{a, b});
  }
  for (const std::string& query : queries) {
    for (const fulltext_term& term : parse_ranked_query(query).terms) {
      // An empty word list would pass the loop below without a check, so it is tested first.
      ASSERT_FALSE(term.words.empty()) << query;
      for (const std::string& word : term.words)
        EXPECT_NE(word.find_first_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos)
            << query;
    }
  }
}

TEST(RankedQuery, WorkIsBounded) {
  std::string many_words;
  for (int i = 0; i < 2000; ++i) many_words += "w" + std::to_string(i) + " ";  // about 10 KB
  const fulltext_query query = parse_ranked_query(many_words);
  ASSERT_EQ(query.terms.size(), 32u);
  // The first 32 words are kept and the rest dropped, so the last term is w31, counting from w0.
  EXPECT_EQ(query.terms.back().words, std::vector<std::string>{"w31"});

  const fulltext_query phrase = parse_ranked_query("\"" + many_words + "\"");
  ASSERT_EQ(phrase.terms.size(), 1u);
  // A phrase is one term, so the limit of 32 terms doesn't shorten it; its words have a limit of
  // their own.
  EXPECT_EQ(phrase.terms[0].words.size(), 64u);

  // One long word is cut at 1000 bytes, not inside a character.
  std::string long_word = "a" + std::string(5000, '\xC3');
  // Turns the tail into 2500 two-byte characters, with C3 at odd places and BC at even ones. Byte
  // 1000 would be a lone C3, so the cut falls back to 999: the "a" and 499 whole characters.
  for (std::size_t i = 2; i < long_word.size(); i += 2) long_word[i] = '\xBC';
  const fulltext_query cut = parse_ranked_query(long_word);
  ASSERT_EQ(cut.terms.size(), 1u);
  EXPECT_EQ(cut.terms[0].words[0].size(), 999u);

  const std::string invalid(10000, '\xFF');
  // Each invalid byte decodes to a blank, so 10000 of them leave no word to search for.
  EXPECT_TRUE(parse_ranked_query(decode_form_value(invalid)).terms.empty());
}

}  // namespace
