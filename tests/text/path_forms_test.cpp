#include <gtest/gtest.h>

#include <string>

#include "common/path_forms.h"

TEST(PathForms, UrlAndDosSpelling) {
  struct Case {
    std::string text, url, dos;
  };
  const Case cases[] = {
      {"C:\\WGSERV\\WebPages\\Index.HTM", "c:/wgserv/webpages/index.htm",
       "C:\\WGSERV\\WEBPAGES\\INDEX.HTM"},
      {"www.Site.com/Docs\\A.htm", "www.site.com/docs/a.htm", "WWW.SITE.COM\\DOCS\\A.HTM"},
      {"\xC4\xE4/\x81", "\xC4\xE4/\x81", "\xC4\xE4\\\x81"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string url = c.text, dos = c.text;
    EXPECT_EQ(to_url_form(url.data()), url.data());
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(to_dos_form(dos.data()), dos.data());
    EXPECT_EQ(dos, c.dos);
  }
}

TEST(DirectoryOf, CutAtLastBackslashWithin119Characters) {
  // The 120th character is a backslash, so the cut falls before it.
  const std::string slash_at_120 = "C:\\A\\" + std::string(114, 'B') + "\\";
  const std::string long_name = "C:\\DIR\\" + std::string(130, 'N');
  struct Case {
    std::string path, directory;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) EXPECT_EQ(std::string(directory_of(c.path.c_str())), c.directory) << c.path;
}
