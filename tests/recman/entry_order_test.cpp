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
  auto byte = [&] { return alphabet[std::uniform_int_distribution<std::size_t>(0, 3)(random)]; };
  for (int round = 0; round < 50; ++round) {
    entry_list list;
    std::vector<std::string> keys;
    for (int i = 0; i < 400; ++i) {
      std::string key(std::uniform_int_distribution<int>(0, 20)(random), 'a');
      for (char& at : key) at = byte();
      if (i % 3 == 0 && !keys.empty()) key = keys[i / 2] + key.substr(0, i % 5);
      keys.push_back(key);
      std::uint32_t position = 0;
      for (int b = 0; b < 4; ++b) position = position << 8 | static_cast<std::uint8_t>(byte());
      list.add(key, position);
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < list.size(); ++i) expected.emplace_back(list[i]);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> sorted;
    for (std::size_t index : list.sorted_order()) sorted.emplace_back(list[index]);
    ASSERT_EQ(sorted, expected) << "round " << round;
  }
}

}  // namespace
