// Time buckets for the by-month tables and the cash-flow series: their
// starts, the bucket a day falls in, and their labels. Pure; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace pv {

class DateRange;

// The label of a daily bucket, in place of the month/day form.
using DayLabel = std::function<QString(QDate)>;

// Monthly: the first day of every month the range touches, in order; daily:
// every day of the range. Empty for an inverted range or invalid ends.
[[nodiscard]] std::vector<QDate> _bucketStarts(const DateRange& range, bool monthly);

// The position of `day`'s bucket among starts that run on from `first`
// without a gap (as _bucketStarts gives them); none outside the `count` buckets.
[[nodiscard]] std::optional<std::size_t> bucketIndex(QDate day, QDate first, bool monthly, std::size_t count);

// bucketIndex for one set of buckets, remembering the last day asked: the
// days of a ledger come in runs.
class BucketFinder {
 public:
  BucketFinder(QDate first, bool monthly, std::size_t count) : first_(first), monthly_(monthly), count_(count) {}

  [[nodiscard]] std::optional<std::size_t> operator()(QDate day) {
    if (day != lastDay_) {
      lastBucket_ = bucketIndex(day, first_, monthly_, count_);
      lastDay_ = day;
    }
    return lastBucket_;
  }

 private:
  QDate first_;
  bool monthly_;
  std::size_t count_;
  QDate lastDay_;  // invalid at first, which has no bucket
  std::optional<std::size_t> lastBucket_;
};

// "2025-03" for a monthly bucket; a daily one through `dayLabel` when it is
// set, else "3/7" (month and day without leading zeros).
[[nodiscard]] QString _label(QDate start, bool monthly, const DayLabel& dayLabel = {});

}  // namespace pv
