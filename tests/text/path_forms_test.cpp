/*
 * Checks the two spellings of a path, small letters with slashes for URLs and capitals with
 * backslashes for DOS, and the cutting of a path to its directory. The pointer form converts in
 * place and returns the pointer it was given. Bytes from 0x80 up keep their value in both
 * spellings.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/path_forms.h"

TEST(PathForms, UrlAndDosSpelling) {
  struct test_case {
    std::string text, url, dos;
  };
  const test_case cases[] = {
      {"C:\\WGSERV\\WebPages\\Index.HTM", "c:/wgserv/webpages/index.htm", "C:\\WGSERV\\WEBPAGES\\INDEX.HTM"},
      {"www.Site.com/Docs\\A.htm", "www.site.com/docs/a.htm", "WWW.SITE.COM\\DOCS\\A.HTM"},
      {"\xC4\xE4/\x81", "\xC4\xE4/\x81", "\xC4\xE4\\\x81"},
      {"", "", ""},
  };
  for (const test_case& c : cases) {
    // Each conversion gets its own copy, since the pointer form overwrites its text.
    std::string url = c.text, dos = c.text;
    EXPECT_EQ(to_url_form(url.data()), url.data());
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(to_dos_form(dos.data()), dos.data());
    EXPECT_EQ(dos, c.dos);
    std::string url_string = c.text, dos_string = c.text;
    EXPECT_EQ(to_url_form(url_string), c.url);
    EXPECT_EQ(to_dos_form(dos_string), c.dos);
  }
}

// A string is converted whole; a zero-terminated text ends at its zero.
TEST(PathForms, StringFormCoversBytesPastAZero) {
  using namespace std::string_literals;
  std::string url = "A\\B\0C\\d"s, text = url;
  EXPECT_EQ(to_url_form(url), "a/b\0c/d"s);
  // A bare pointer carries no length, so the conversion ends at the zero after B and "C\\d" stays
  // as it was.
  to_url_form(text.data());
  EXPECT_EQ(text, "a/b\0C\\d"s);
  std::string dos = "a/b\0c/D"s;
  EXPECT_EQ(to_dos_form(dos), "A\\B\0C\\D"s);
}

TEST(DirectoryOf, CutAtLastBackslashWithin119Characters) {
  // The 120th character is a backslash, so the cut falls before it.
  const std::string slash_at_120 = "C:\\A\\" + std::string(114, 'B') + "\\";
  // The first 119 characters hold the backslash in seventh place and then only N's, so the cut
  // leaves "C:\\DIR".
  const std::string long_name = "C:\\DIR\\" + std::string(130, 'N');
  struct test_case {
    std::string path, directory;
  };
  const test_case cases[] = {
      {"C:\\WEB\\DOCS\\PAGE.HTM", "C:\\WEB\\DOCS"},
      {"\\PAGE.HTM", ""},
      {"\\SUB\\PAGE.HTM", "\\SUB"},
      {"PAGE.HTM", "PAGE.HTM"},
      {"", ""},
      // Only the first 119 characters count.
      {slash_at_120, "C:\\A"},
      {long_name, "C:\\DIR"},
      {std::string(150, 'X'), std::string(119, 'X')},
  };
  for (const test_case& c : cases) EXPECT_EQ(std::string(directory_of(c.path.c_str())), c.directory) << c.path;
}
