// The page parser on its own: what a worker records replays as the writer's
// own parse would tell it, and a page that grew past its size is given up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "indexer/page_parse.h"

namespace {

// Writes down what it is told, in order.
class transcript final : public page_sink {
 public:
  void title(const std::string& text) override { lines.push_back("title " + text); }
  void word(std::string_view text, bool first) override {
    lines.push_back((first ? "first " : "again ") + std::string(text));
  }
  std::vector<std::string> lines;
};

struct parse_result {
  bool whole;
  parsed_page page;
};

parse_result parse(const std::string& bytes, page_sink& sink, std::size_t byte_limit = std::string::npos) {
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  space_led_text excluded(" THE");
  parse_settings settings{2, &excluded, true};
  parse_result result;
  result.whole = parse_page(file, settings, sink, result.page, byte_limit);
  std::fclose(file);
  return result;
}

TEST(PageParse, RecordedParseReplaysAsTheDirectOne) {
  std::string two_chunks = "<title>One</title> Word word ";
  two_chunks.resize(chunk_characters, ' ');
  two_chunks += " <title>Two</title> WORD Internationalisation internationally the end ";
  const std::vector<std::string> pages = {
      "",
      "<b>Hello</b>World hello ",
      "the The then thEn ",
      two_chunks,
  };
  for (const std::string& bytes : pages) {
    SCOPED_TRACE(bytes.substr(0, 40));
    transcript direct, replayed;
    recorded_page recorded;
    parse_result by_writer = parse(bytes, direct);
    parse_result by_worker = parse(bytes, recorded);
    recorded.replay(replayed);
    EXPECT_EQ(replayed.lines, direct.lines);
    EXPECT_EQ(by_worker.page.title, by_writer.page.title);
    EXPECT_EQ(by_worker.page.bytes, bytes);
  }
  transcript direct;
  parse(two_chunks, direct);
  // The full first chunk keeps its title tags, so its title is a word too.
  EXPECT_EQ(direct.lines, (std::vector<std::string>{"title One", "first One", "first Word", "again word", "title Two",
                                                    "first Two", "again WORD", "first Internationalisation",
                                                    "again internationally", "first end"}));
}

TEST(PageParse, PageBeyondItsSizeIsGivenUp) {
  std::string bytes(3 * chunk_characters, 'a');
  transcript sink;
  EXPECT_TRUE(parse(bytes, sink, bytes.size()).whole);
  EXPECT_FALSE(parse(bytes, sink, bytes.size() - 1).whole);
  EXPECT_FALSE(parse(bytes, sink, 0).whole);
}

}  // namespace
