// Decoding and splitting of a search URL: the escape table applied entry by
// entry, the four values cut at their limits and at "?", "&" and "+".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module/request.h"
#include "module/state.h"

namespace {

struct split_case {
  const char* url;
  const char* keyword;
  const char* site;
  const char* index;
  const char* look;
};

void split(const char* url) {
  std::memset(qs::request_copy, 0, qs::request_copy_size);
  std::strncpy(qs::request_copy, url, qs::request_copy_size - 1);
  qs::decode_escapes(qs::request_copy, qs::request_copy_size);
  qs::split_request_values();
}

TEST(SearchUrl, DecodesAndSplitsTheFourValues) {
  const split_case cases[] = {
      // "%25" is decoded again from the start, "%22" before it.
      {"/search?KeyWord=a%2525b", "a%b", "", "", ""},
      {"/search?KeyWord=a%2522b", "a%22b", "", "", ""},
      {"/search?KeyWord=%22quoted%22", "quoted", "", "", ""},
      {"/search?KeyWord=a%2fb%2Fc", "a/b/c", "", "", ""},
      // A blank from a form, and the escapes that decode to a cut.
      {"/search?KeyWord=two+words&Site=x", "two", "x", "", ""},
      {"/search?KeyWord=ab%2Bcd", "ab", "", "", ""},
      {"/search?KeyWord=ab%26cd", "ab", "", "", ""},
      {"/search?KeyWord=ab%3Fcd", "ab", "", "", ""},
      {"/search?KeyWord=ab%20cd", "ab%20cd", "", "", ""},
      {"/search?KeyWord=ab%41cd", "ab%41cd", "", "", ""},
      // Limits: keyword, index and look 9 characters, site 118.
      {"/search?KeyWord=abcdefghijkl&Index=1234567890123&Look=12345678901", "abcdefghi", "", "123456789", "123456789"},
      // The first of a key given twice counts; keys in any letter case,
      // as the module's own next-page links send them.
      {"/search?KeyWord=first&KeyWord=second", "first", "", "", ""},
      {"/search?keyword=word&site=www.example.com&index=7", "word", "www.example.com", "7", ""},
      {"/search?LOOK=3&SITE=a.b&KEYWORD=w", "w", "a.b", "", "3"},
      {"/search?Site=a.b?KeyWord=w", "w", "a.b", "", ""},
      {"/search?nothing=here", "", "", "", ""},
  };
  for (const split_case& c : cases) {
    split(c.url);
    EXPECT_STREQ(qs::keyword_value, c.keyword) << c.url;
    EXPECT_STREQ(qs::site_value, c.site) << c.url;
    EXPECT_STREQ(qs::index_value, c.index) << c.url;
    EXPECT_STREQ(qs::look_value, c.look) << c.url;
  }
}

TEST(SearchUrl, GraphicsAreNamedByDirectoryAndExtension) {
  struct {
    const char* url;
    bool graphic;
  } cases[] = {
      {"/QS_WWW/LOGO.GIF", true},  {"/qs_www/logo.gif", true},     {"/x/qs_www\\a.jpg", true},
      {"/QS_WWW/A.BMP?x=1", true}, {"/QS_WWW/A.PNG", false},       {"/QS_WWWX/A.GIF", false},
      {"/logo.gif", false},        {"/search?KeyWord=gif", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qs::is_graphic_url(c.url), c.graphic) << c.url;
}

}  // namespace
