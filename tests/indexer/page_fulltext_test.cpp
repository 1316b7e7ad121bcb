// A page's text for the full-text file: charsets, markup, entities, and any
// bytes at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "indexer/page_fulltext.h"

namespace {

// The expected body is UTF-8 whatever the source charset. Latin1 \xE9 is U+00E9 and so becomes C3
// A9. The UTF-16 pair D83D DE00 gives U+1F600, while the lone D800 after it becomes U+FFFD, EF BF
// BD. Without a charset, bytes that aren't valid UTF-8 are read as 1252 as a whole: the truncated
// E2 82 turns into U+00E2 and U+201A, not into a replacement character.
TEST(PageFullText, BodyOfAPage) {
  // Some literals below are split in two because a hex escape swallows the hex digits that follow
  // it: "\xFF" joined to "b" would be one escape, \xFFb.
  struct test_case {
    const char* name;
    // A std::string because UTF-16 rows contain zero bytes. Those rows pass their length, as
    // construction from a bare literal would stop at the first zero.
    std::string bytes;
    std::string body;
  } cases[] = {
      // charsets: the same "café" from every source
      {"utf-8 bom",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9",
       "caf\xC3\xA9"},
      {"utf-16le bom",
       std::string("\xFF\xFE"
                   "c\0a\0f\0\xE9\0",
                   10),
       "caf\xC3\xA9"},
      {"utf-16be bom", std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10), "caf\xC3\xA9"},
      {"utf-16 pair and lone surrogate", std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8x\0", 10),
       "\xF0\x9F\x98\x80\xEF\xBF\xBDx"},
      {"utf-16 odd last byte", std::string("\xFF\xFEx\0y", 5), "x\xEF\xBF\xBD"},
      {"meta charset latin1", "<meta charset=latin1>caf\xE9", "caf\xC3\xA9"},
      {"meta charset quoted, upper case", "<META CHARSET=\"ISO-8859-1\">caf\xE9", "caf\xC3\xA9"},
      {"8859-1 read as 1252", "<meta charset='iso-8859-1'>\x93q\x94 \x80", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC"},
      {"http-equiv, content after",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"http-equiv, content before", "<meta content='text/html;charset=cp1252' http-equiv='content-type'>\xE9",
       "\xC3\xA9"},
      {"iso-8859-15", "<meta charset=iso-8859-15>\xA4\xBD", "\xE2\x82\xAC\xC5\x93"},
      {"meta utf-8 over valid bytes",
       "<meta charset=utf-8>\xC3\xBC"
       "ber",
       "\xC3\xBC"
       "ber"},
      {"meta utf-8, a bad byte",
       "<meta charset=utf-8>a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"unknown charset, valid utf-8", "<meta charset=klingon>\xC3\xBC", "\xC3\xBC"},
      {"none, valid utf-8",
       "gr\xC3\xBC\xC3\x9F"
       "e",
       "gr\xC3\xBC\xC3\x9F"
       "e"},
      {"none, invalid utf-8 is 1252",
       "gr\xFC\xDF"
       "e \xC3\xBC",
       "gr\xC3\xBC\xC3\x9F"
       "e \xC3\x83\xC2\xBC"},
      {"overlong utf-8 is 1252", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"1252 unassigned byte is a blank",
       "a\x81"
       "b",
       "a b"},
      // entities
      {"named", "&lt;a&gt; &amp; &quot;&eacute;&Eacute;&mdash;&hellip;&euro;&trade;",
       "<a> & \"\xC3\xA9\xC3\x89\xE2\x80\x94\xE2\x80\xA6\xE2\x82\xAC\xE2\x84\xA2"},
      {"greek", "&alpha;&Omega;&sigmaf;", "\xCE\xB1\xCE\xA9\xCF\x82"},
      {"numeric", "&#233;&#xE9;&#XE9;&#0233", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"numeric 0, surrogate, too big", "&#0;&#xD800;&#x110000;&#99999999999;",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"numeric in 0x80..0x9F is 1252", "&#150;", "\xE2\x80\x93"},
      {"numeric control is a blank", "a&#1;b&#10;c", "a b c"},
      {"unknown and malformed stay", "&bogus; &#; &#x; & &;", "&bogus; &#; &#x; & &;"},
      {"old names without ';'", "&amp &copy2 &notit",
       "& \xC2\xA9"
       "2 \xC2\xAC"
       "it"},
      {"new names need ';'", "&mdash x", "&mdash x"},
      {"nbsp and thin spaces split words",
       "a&nbsp;b&thinsp;c\xC2\xA0"
       "d",
       "a b c d"},
      // markup left out
      {"comment", "a<!-- <p>x</p> -->b", "ab"},
      {"empty comments", "a<!-->b<!--->c", "abc"},
      {"script and style", "a<script>if (a<b) x();</script>b<STYLE>p{}</Style>c", "abc"},
      {"cdata, doctype, processing", "<!DOCTYPE html><?xml x?>a<![CDATA[x<y]]>b", "ab"},
      {"quoted '>' in a tag", "<a title=\"x>y\" href='>'>link</a>", "link"},
      {"a '<' of the text", "a < b <3 a<=b", "a < b <3 a<=b"},
      // inline tags join, block tags break
      {"inline", "<b>Sel</b>ect <i>a</i><span>b</span><code>c</code><a href=x>d</a>", "Select abcd"},
      {"block", "a<br>b<p>c</p>d<div>e</div><li>f<td>g<h2>h</h2>i", "a b c d e f g h i"},
      {"white space and controls", " \t a \r\n\x01\x7F b\xC2\x85 c ", "a b c"},
      // the title is not body text
      {"title", "<title>T</title>x", "x"},
      {"title left open", "<title>x y", "x y"},
      // cut short anywhere
      {"truncated tag", "a<b", "a"},
      {"truncated quoted value", "a<a href=\"b>c", "a"},
      {"truncated comment", "a<!-- b", "a"},
      {"truncated script", "a<script>b", "a"},
      {"truncated entity", "a&#x", "a&#x"},
      {"truncated named entity", "a&eacu", "a&eacu"},
      {"truncated utf-8", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
      {"lone '<' at the end", "a<", "a<"},
  };
  // EXPECT lets the remaining rows run after a mismatch; the name identifies the row, since its
  // bytes may not be printable.
  for (const test_case& c : cases) EXPECT_EQ(page_full_text(c.bytes).body, c.body) << c.name;
}

// White space collapses after entities are decoded, so " A &amp;\n B " becomes "A & B". The first
// title wins, while headings of different levels are joined by one blank. A heading left open runs
// to the end of the page, whereas a title left open counts as body text, as the test above shows.
TEST(PageFullText, TitleAndHeadings) {
  struct test_case {
    std::string bytes;
    std::string title;
    std::string headings;
  } cases[] = {
      {"<title> A &amp;\n B </title><h1>One</h1>x<H2 class=a>Two <b>2</b></H2>", "A & B", "One Two 2"},
      {"<title>first</title><title>second</title>", "first", ""},
      {"<title><b>x</b></title>", "<b>x</b>", ""},  // a title holds no tags
      {"<h1>a<br>b</h1><h3>c</h3>", "", "a b c"},
      {"<h1>open", "", "open"},
      {"<title>\xE9t\xE9</title>", "\xC3\xA9t\xC3\xA9", ""},
  };
  for (const test_case& c : cases) {
    const page_text_parts text = page_full_text(c.bytes);
    // The page itself is the message here, as these rows have no name.
    EXPECT_EQ(text.title, c.title) << c.bytes;
    EXPECT_EQ(text.headings, c.headings) << c.bytes;
  }
  EXPECT_EQ(page_full_text("<h1>One</h1>two").body, "One two");  // headings are body text too
}

// Only the file name's last extension is dropped: "pg_dump.tar.gz" loses "gz" but keeps "tar".
// Dots in directory names just separate words, as in "v9.6", and a leading dot starts no
// extension, so ".profile" keeps its word. An invalid byte such as \xFF separates too.
TEST(PageFullText, UrlWords) {
  struct test_case {
    std::string path;
    std::string words;
  } cases[] = {
      {"/docs/sql-select.html", "docs sql select"},
      {"/a.b/README", "a b README"},
      {"/x/.profile", "x profile"},
      {"/v9.6/pg_dump.tar.gz", "v9 6 pg dump tar"},
      {"/caf\xC3\xA9/\xFF"
       "x.htm",
       "caf\xC3\xA9 x"},
      {"", ""},
  };
  for (const test_case& c : cases) EXPECT_EQ(url_words(c.path), c.words) << c.path;
}

// Valid UTF-8 with no control character in it; no blank at either end.
bool clean_text(const std::string& s) {
  // The empty string passes: pages without a title or headings are expected to give one.
  if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) return false;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Tabs and line feeds fail as well, since white space should have become plain blanks.
    if (b < 0x20 || b == 0x7F) return false;
    // The length follows from the lead byte. A stray continuation byte, 0x80 to 0xBF, also gets 2
    // here and is turned down by the next check.
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // C0 and C1 could only begin overlong forms, and F5 upward would lie beyond U+10FFFF.
    if (b >= 0x80 && (b < 0xC2 || b > 0xF4)) return false;
    // Must come before the inner loop, which reads length - 1 bytes past i.
    if (i + length > s.size()) return false;
    // The shift leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      // For C3 A9, c starts as 3, and (3 << 6) | 0x29 gives 0xE9.
      c = (c << 6) | (t & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. E0 80 AF decodes to
    // 0x2F, below 0x800, and so is refused as overlong.
    const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Besides overlong forms this refuses surrogates and the control characters U+0080 to U+009F,
    // which the byte test above can't see because they take two bytes.
    if (c < lowest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c <= 0x9F)) return false;
    i += length;
  }
  return true;
}

TEST(PageFullText, AnyBytesGiveCleanText) {
  // The fixed seed gives the same pages on each run, so a failing round number is enough to get
  // its input back. Adding a draw or changing the list of pieces changes the pages that follow.
  std::mt19937 random(20261224);
  // Bytes the parser acts on are drawn often, so that markup and entities are
  // cut at every place.
  const std::string pieces[] = {"<",
                                ">",
                                "&",
                                "#",
                                ";",
                                "\"",
                                "'",
                                "=",
                                "/",
                                "!",
                                "-",
                                "<title>",
                                "</title>",
                                "<script>",
                                "</script",
                                "<h1>",
                                "</h1>",
                                "<!--",
                                "-->",
                                "&#x",
                                "&amp",
                                "<meta charset=",
                                "utf-8",
                                "latin1",
                                "\xEF\xBB\xBF",
                                "\xFF\xFE",
                                "\xC3",
                                "\xE2\x82"};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    // Counts draws, not bytes: a piece may add several bytes. 0 is possible and tests the empty
    // page.
    const int length = static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) {
      // About a third of the draws take a piece; the others add any byte from 0 to 255, zero
      // included.
      if (random() % 3 == 0)
        bytes += pieces[random() % std::size(pieces)];
      else
        bytes += static_cast<char>(random() % 256);
    }
    const page_text_parts text = page_full_text(bytes);
    EXPECT_TRUE(clean_text(text.title)) << round;
    EXPECT_TRUE(clean_text(text.headings)) << round;
    EXPECT_TRUE(clean_text(text.body)) << round;
    // The same bytes serve as a path, so url_words has to cope with markup and broken UTF-8 too.
    EXPECT_TRUE(clean_text(url_words(bytes))) << round;
  }
}

}  // namespace
