#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "database/values/shared_rows.h"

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

// Rows wide enough that their chunks share the large-page blocks: lists made
// and dropped out of order, on several threads, never see another's rows.
struct WideRow {
  int id = 0;
  std::array<int, 40> filler{};
  friend bool operator==(const WideRow&, const WideRow&) = default;
};

std::vector<WideRow> wideRows(int first, int count) {
  std::vector<WideRow> rows;
  for (int id = first; id < first + count; ++id) {
    WideRow row{id, {}};
    row.filler.fill(id);
    rows.push_back(row);
  }
  return rows;
}

TEST(SharedRows, WideRowsKeepTheirRowsWhileChunksComeAndGo) {
  constexpr int kChunk = static_cast<int>(SharedRows<WideRow>::kChunkRows);
  const auto churn = [&](int seed) {
    std::vector<std::pair<std::vector<WideRow>, SharedRows<WideRow>>> held;
    for (int round = 0; round < 30; ++round) {
      const int first = seed * 1'000'000 + round * 10'000;
      std::vector<WideRow> rows = wideRows(first, (round % 7) * kChunk + round);
      SharedRows<WideRow> shared(rows);
      held.emplace_back(std::move(rows), std::move(shared));
      if (round % 3 == 2) held.erase(held.begin() + (round % static_cast<int>(held.size())));
      for (const auto& [rowsMade, list] : held) {
        if (list.toVector() != rowsMade) return false;
      }
    }
    return true;
  };
  std::array<bool, 3> sound{};
  std::vector<std::thread> threads;
  for (std::size_t seed = 0; seed < sound.size(); ++seed) {
    threads.emplace_back([&, seed] { sound[seed] = churn(static_cast<int>(seed) + 1); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sound, (std::array<bool, 3>{true, true, true}));
}

}  // namespace
}  // namespace pv
