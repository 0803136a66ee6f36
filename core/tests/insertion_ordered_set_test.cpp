#include "core/insertion_ordered_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv {
namespace {

TEST(InsertionOrderedSet, KeepsTheOrderMembersCameIn) {
  InsertionOrderedSet<int> ids{5, 2, 5, 9};
  EXPECT_EQ(ids.inOrder(), (std::vector<int>{5, 2, 9}));
  EXPECT_FALSE(ids.insert(2));
  EXPECT_TRUE(ids.insert(1));
  EXPECT_TRUE(ids.erase(2));
  EXPECT_FALSE(ids.erase(2));
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{5, 9, 1}));
  EXPECT_TRUE(ids.contains(9));
  EXPECT_FALSE(ids.contains(2));
  // Re-adding an erased member puts it last.
  ids.insert(2);
  EXPECT_EQ(ids.inOrder(), (std::vector<int>{5, 9, 1, 2}));
}

TEST(InsertionOrderedSet, EqualityFollowsTheOrder) {
  EXPECT_EQ((InsertionOrderedSet<int>{1, 2}), (InsertionOrderedSet<int>{1, 2, 1}));
  EXPECT_NE((InsertionOrderedSet<int>{1, 2}), (InsertionOrderedSet<int>{2, 1}));
  InsertionOrderedSet<int> emptied{3};
  emptied.clear();
  EXPECT_EQ(emptied, InsertionOrderedSet<int>{});
  EXPECT_TRUE(emptied.empty());
}

}  // namespace
}  // namespace pv
