// The counts of a pull: equality over what the pull itself did, the text
// form, and the status line of a manual sync with its parked parts.
#include "cloud/sync/pull_counts.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(PullCountsTest, EqualityLeavesOutTheJunkAndTheParkedCounts) {
  PullCounts a{.fetched = 3, .applied = 2, .needsNewerKeyVersion = 1, .missingKeyVersions = {4}};
  PullCounts b = a;
  b.junkRecordUids = {QStringLiteral("x")};
  b.takeParked(ParkedSummary{.missingParent = 5, .missingParentRetried = 4, .parentGone = 1, .other = 2});
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.parkedLongWaiting, 4);
  EXPECT_EQ(b.parkedOther, 2);
  EXPECT_EQ(b.parkedGone, 1);
  b.missingKeyVersions.insert(5);
  EXPECT_NE(a, b);
  EXPECT_EQ(b.toString(), "PullCounts(fetched: 3, applied: 2, needsNewerKeyVersion: 1, missingKeyVersions: {4, 5})");
}

TEST(PullCountsTest, TheResultLineTellsTheKeyWaitsAndTheParkedParts) {
  struct Case {
    PullCounts counts;
    qint64 pushed;
    const char* line;
  };
  const Case cases[] = {
      {{}, 0, "Pushed 0, pulled 0, wrote 0."},
      {{.fetched = 5, .applied = 4, .needsNewerKeyVersion = 1}, 2, "Pushed 2, pulled 5, wrote 4, 1 waiting on a newer key."},
      {{.fetched = 3, .parkedLongWaiting = 1, .parkedOther = 1, .parkedGone = 1},
       1,
       "Pushed 1, pulled 3, wrote 0. 1 change is waiting for a record that hasn't arrived; 1 change can't be applied by "
       "this version yet; 1 change is on hold: what it belongs to was deleted on another device."},
      {{.parkedLongWaiting = 2, .parkedGone = 3},
       0,
       "Pushed 0, pulled 0, wrote 0. 2 changes are waiting for records that haven't arrived; 3 changes are on hold: what "
       "they belong to was deleted on another device."},
      {{.parkedOther = 7}, 0, "Pushed 0, pulled 0, wrote 0. 7 changes can't be applied by this version yet."},
  };
  for (const Case& c : cases) EXPECT_EQ(syncResultLine(c.counts, c.pushed), QString::fromUtf8(c.line));
  EXPECT_EQ(pullParkedStatusText({}), std::nullopt);
}

}  // namespace
}  // namespace pv
