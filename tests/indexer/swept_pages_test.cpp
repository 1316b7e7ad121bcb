// The change test answered from the records the sweep read just before the
// walk: each answer must be the one the page file itself would give at that
// moment, also where the run has changed the file since the sweep read it.
#include <set>
#include <string>
#include <vector>

#include "indexer_fixture.h"

namespace {

using word_set = std::set<std::string>;

class SweptPages : public IndexerFixture {};

// Two files whose names differ only in case are one location. The walk
// stores the first, then finds that record changed for the second: the
// sweep's record answers the first question only.
TEST_F(SweptPages, TwoNamesOfOneLocationAreAskedOfTheFileAfterTheFirst) {
  write("web/P.HTM", "first twenty bytes..");
  write("web/p.htm", "ten bytes.");
  stamp("web/P.HTM", 0);
  stamp("web/p.htm", 0);
  run();
  for (int round = 0; round < 2; ++round) {
    indexer_output output = run();
    EXPECT_NE(output.summary.find("2 pages seen, 2 indexed, 0 unchanged, 0 removed"), std::string::npos)
        << "round " << round << ": " << output.summary;
    std::vector<stored_page> all = pages();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size, 10u);  // the last one walked
  }
}

// A flagged subdirectory takes with it the siblings whose names begin with
// its name, and \SUB.HTM comes before \SUB\... in location order: the sweep
// had already passed it, and the walk must find it gone and store it again.
TEST_F(SweptPages, PagesASubtreeRemovalTakesBehindTheSweepAreStoredAgain) {
  write("web/s/sub.htm", "sibling ");
  write("web/s/sub/b.htm", "below ");
  write("web/s/z.htm", "after ");
  run();
  ASSERT_EQ(stored(), (path_list{"C:\\WEB\\S\\SUB.HTM", "C:\\WEB\\S\\SUB\\B.HTM", "C:\\WEB\\S\\Z.HTM"}));

  write("web/s/sub/NOSEARCH.FLG", "");
  indexer_output output = run();
  EXPECT_EQ(stored(), (path_list{"C:\\WEB\\S\\SUB.HTM", "C:\\WEB\\S\\Z.HTM"}));
  EXPECT_EQ(words_of("C:\\WEB\\S\\SUB.HTM"), (word_set{"sibling"}));
  EXPECT_NE(output.summary.find("2 pages seen, 1 indexed, 1 unchanged, 2 removed"), std::string::npos)
      << output.summary;
}

}  // namespace
