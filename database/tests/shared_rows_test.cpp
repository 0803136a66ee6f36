#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <vector>

#include "database/access/shared_rows.h"

namespace pv {
namespace {

struct Row {
  int id = 0;
  int value = 0;
  friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> rowsUpTo(int count) {
  std::vector<Row> rows;
  for (int id = 1; id <= count; ++id) rows.push_back({id, id * 10});
  return rows;
}

std::vector<Row> walked(RowsView<Row> view) {
  std::vector<Row> rows;
  for (const Row& row : view) rows.push_back(row);
  return rows;
}

// Across the chunk edges: each way of reading gives the rows as made.
TEST(SharedRows, ReadsLikeTheVectorItWasMadeFrom) {
  constexpr int kChunk = static_cast<int>(SharedRows<Row>::kChunkRows);
  for (const int count : {0, 1, kChunk, kChunk + 1, 3 * kChunk - 1}) {
    const std::vector<Row> rows = rowsUpTo(count);
    const SharedRows<Row> shared(rows);
    EXPECT_EQ(shared.size(), rows.size()) << count;
    EXPECT_EQ(shared.empty(), rows.empty()) << count;
    EXPECT_EQ(shared.toVector(), rows) << count;
    EXPECT_EQ(walked(shared), rows) << count;
    EXPECT_EQ(walked(rows), rows) << count;
    EXPECT_EQ(walked(std::span<const Row>(rows)), rows) << count;
    const RowsView<Row> view(shared);
    EXPECT_EQ(view.size(), rows.size()) << count;
    for (std::size_t at = 0; at < rows.size(); ++at) {
      ASSERT_EQ(shared[at], rows[at]) << count << " at " << at;
      ASSERT_EQ(view[at], rows[at]) << count << " at " << at;
    }
    if (!rows.empty()) {
      EXPECT_EQ(shared.front(), rows.front());
      EXPECT_EQ(shared.back(), rows.back());
    }
  }
}

// Lists of the same rows are equal however their chunks fall; a list made
// by sharing another's chunks compares without reading them.
TEST(SharedRows, EqualityFollowsTheRowsNotTheChunks) {
  const std::vector<Row> rows = rowsUpTo(2000);
  const SharedRows<Row> whole(rows);

  SharedRows<Row>::Builder offset;  // the same rows, chunked from another start
  for (int id = 1; id <= 7; ++id) offset.push({id, id * 10});
  const SharedRows<Row> rest(std::vector<Row>(rows.begin() + 7, rows.end()));
  for (const auto& chunk : rest.chunks()) offset.share(chunk);
  const SharedRows<Row> reChunked = std::move(offset).take();
  EXPECT_NE(reChunked.chunks().size(), 0U);
  EXPECT_TRUE(reChunked == whole);

  SharedRows<Row>::Builder sharing;
  for (const auto& chunk : whole.chunks()) sharing.share(chunk);
  EXPECT_TRUE(std::move(sharing).take() == whole);

  std::vector<Row> changed = rows;
  changed[1500].value = -1;
  EXPECT_FALSE(SharedRows<Row>(changed) == whole);
  EXPECT_FALSE(SharedRows<Row>(rowsUpTo(1999)) == whole);
}

}  // namespace
}  // namespace pv
