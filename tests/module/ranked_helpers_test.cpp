// The ranked search's pure helpers: taking a URL's values apart, cutting at
// a character, the encodings of its links, sizes and dates for people, and
// the charset in the response head.
#include <gtest/gtest.h>

#include <string>

#include "module/hit_forms.h"
#include "module/ranked_values.h"
#include "module/response_charset.h"
#include "module/url_encoding.h"

namespace {

using namespace qs;

// A key must match as a whole, so XKeyWord is ignored. A bare KeyWord without an equals sign does
// not count as the first one, and the later KeyWord with a value is still taken. Splitting comes
// before decoding: %26 ends up as an ampersand inside the value instead of ending it. Only the
// first question mark and the first equals sign separate, so KeyWord=x?y=z gives x?y=z.
TEST(RankedValues, KeysAreCaseBlindAndTheFirstCounts) {
  const struct {
    const char* url;
    const char* query;
    const char* site;
    const char* look;
    const char* start;
  } cases[] = {
      {"/s?KeyWord=a+b&Site=x.example&Look=2&Start=10", "a b", "x.example", "2", "10"},
      {"/s?keyword=one&KEYWORD=two&start=5&Start=6", "one", "", "", "5"},
      {"/s?Bogus=1&&=&KeyWord&KeyWord=%C3%BCber%26more",
       "\xC3\xBC"
       "ber&more",
       "", "", ""},
      {"/s?Site=a%2Fb&KeyWord=x?y=z", "x?y=z", "a/b", "", ""},
      {"/s", "", "", "", ""},
      {"/s?XKeyWord=no", "", "", "", ""},
  };
  for (const auto& c : cases) {
    const ranked_values values = ranked_request_values(c.url);
    EXPECT_EQ(values.query, c.query) << c.url;
    EXPECT_EQ(values.site, c.site) << c.url;
    EXPECT_EQ(values.look, c.look) << c.url;
    EXPECT_EQ(values.start, c.start) << c.url;
  }
}

TEST(RankedValues, LongValuesAreCutAtACharacter) {
  std::string umlauts;
  // Each %C3%BC decodes to two bytes, so the query is 4000 bytes long before it is cut.
  for (int i = 0; i < 2000; ++i) umlauts += "%C3%BC";
  const ranked_values values = ranked_request_values("/s?KeyWord=" + umlauts + "&Site=" + std::string(500, 's'));
  EXPECT_EQ(values.query.size(), ranked_query_limit);  // even: no half character
  EXPECT_EQ(values.site.size(), 119u);
  EXPECT_GE(ranked_query_limit, 1000u);

  // A limit that falls inside a character drops that character whole. Three bytes of "ab" plus a
  // two-byte letter leave "ab", and five bytes of two three-byte signs leave one sign.
  EXPECT_EQ(utf8_prefix("ab\xC3\xBC", 3), "ab");
  EXPECT_EQ(utf8_prefix("ab\xC3\xBC", 4), "ab\xC3\xBC");
  EXPECT_EQ(utf8_prefix("\xE2\x82\xAC\xE2\x82\xAC", 5), "\xE2\x82\xAC");
}

TEST(UrlEncoding, FormValuesAndLinks) {
  // The three encoders differ in what they let through. form_encoded escapes every separator,
  // because its result is a single value. link_encoded keeps the colon, slash, question mark,
  // ampersand and equals sign that give a URL its structure, but escapes the percent sign, so text
  // already encoded would be encoded twice. attribute_safe leaves the percent sign alone and can
  // take such text.
  EXPECT_EQ(form_encoded("a b&c=d+e#f%g/\xC3\xBC~_.-"), "a%20b%26c%3Dd%2Be%23f%25g%2F%C3%BC~_.-");
  EXPECT_EQ(link_encoded("http://h.example/a b/<\"x\">#1%.htm?q=1&r"),
            "http://h.example/a%20b/%3C%22x%22%3E%231%25.htm?q=1&r");
  EXPECT_EQ(link_encoded(std::string("/\x01\x7F\xFF\\", 5)), "/%01%7F%FF%5C");
  EXPECT_EQ(attribute_safe("a b\"'<>`\\%&=\t\x7F\xFF"), "a%20b%22%27%3C%3E%60\\%&=%09%7F%FF");
  // The quick test agrees with the encoding on every byte.
  for (int c = 0; c < 256; ++c) {
    // Built by length, so that byte 0 is tested as a string of one character.
    const std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(attribute_safe_already(byte), attribute_safe(byte) == byte) << c;
  }
  EXPECT_TRUE(attribute_safe_already("www.example.com/docs/P1.HTM"));
}

// The unit is chosen with rounding in mind: 1048575 bytes would round to 1024 KB and is shown as
// 1.0 MB instead. Below 1024 the exact count of bytes is shown.
TEST(HitForms, SizesAndDatesForPeople) {
  const struct {
    std::uint32_t bytes;
    const char* shown;
  } sizes[] = {
      {0, "0 bytes"},      {812, "812 bytes"},   {1023, "1023 bytes"},
      {1024, "1 KB"},      {12 * 1024, "12 KB"}, {1024 * 1024 - 1, "1.0 MB"},
      {3565158, "3.4 MB"}, {1u << 30, "1.0 GB"}, {0xFFFFFFFFu, "4.0 GB"},
  };
  for (const auto& c : sizes) EXPECT_EQ(size_for_people(c.bytes), c.shown) << c.bytes;
  // The year is stored as an offset from 1980, so 46 gives 2026.
  EXPECT_EQ(iso_date((46 << 9) | (12 << 5) | 24), "2026-12-24");
  EXPECT_EQ(iso_date((0 << 9) | (1 << 5) | 1), "1980-01-01");
}

// Only a text/html line without a charset is extended, whatever its letter case, and its spelling
// and line ending stay as they were. The name must begin the line, so X-Content-Type does not
// match. The %s stays in place for the length to be filled in later.
TEST(ResponseCharset, TheHtmlContentTypeLineNamesUtf8) {
  const struct {
    const char* head;
    const char* with_charset;
  } cases[] = {
      {"HTTP/1.0 200 OK\nContent-Type: text/html\nContent-Length: %s\n\n",
       "HTTP/1.0 200 OK\nContent-Type: text/html; charset=utf-8\nContent-Length: %s\n\n"},
      {"HTTP/1.0 200 OK\r\ncontent-type:TEXT/HTML\r\n\r\n",
       "HTTP/1.0 200 OK\r\ncontent-type:TEXT/HTML; charset=utf-8\r\n\r\n"},
      {"HTTP/1.0 200 OK\nContent-Type: text/html; charset=iso-8859-1\n\n",
       "HTTP/1.0 200 OK\nContent-Type: text/html; charset=iso-8859-1\n\n"},
      {"HTTP/1.0 200 OK\nContent-Type: text/plain\n\n", "HTTP/1.0 200 OK\nContent-Type: text/plain\n\n"},
      {"HTTP/1.0 200 OK\nX-Content-Type: text/html\n\n", "HTTP/1.0 200 OK\nX-Content-Type: text/html\n\n"},
      {"HTTP/1.0 200 OK\n\n", "HTTP/1.0 200 OK\n\n"},
      {"Content-Type: text/html", "Content-Type: text/html; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_utf8_charset(c.head), c.with_charset) << c.head;
}

}  // namespace
