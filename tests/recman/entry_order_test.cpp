// The batch's sort against plain byte order, on entries made to tie in the
// leading bytes the sort compares first.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/recman/entry_block.h"

namespace {

TEST(EntryOrder, SortGivesByteOrderWhateverTheEntriesShare) {
  std::mt19937 random(12);
  // Few distinct bytes, zeros among them, and lengths around sixteen: many
  // entries share their first sixteen bytes, or differ in length alone.
  const std::string alphabet("\0\1a\xff", 4);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> entries;
    for (int i = 0; i < 400; ++i) {
      std::string entry(std::uniform_int_distribution<int>(0, 24)(random), 'a');
      for (char& byte : entry) byte = alphabet[std::uniform_int_distribution<std::size_t>(0, 3)(random)];
      if (i % 3 == 0 && !entries.empty()) entry = entries[i / 2] + entry.substr(0, i % 5);
      entries.push_back(entry);
    }
    std::vector<std::string> expected = entries;
    std::sort(expected.begin(), expected.end());
    sort_entries(entries);
    ASSERT_EQ(entries, expected) << "round " << round;
  }
}

}  // namespace
