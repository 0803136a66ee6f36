#include "reports/months/month_buckets.h"

#include "core/period.h"

namespace pv {
namespace {

QDate firstOfMonth(QDate day) { return QDate(day.year(), day.month(), 1); }

}  // namespace

std::vector<QDate> _bucketStarts(const DateRange& range, bool monthly) {
  std::vector<QDate> starts;
  if (!range.start().isValid() || !range.end().isValid() || range.end() < range.start()) return starts;
  if (monthly) {
    const QDate last = firstOfMonth(range.end());
    starts.reserve(static_cast<std::size_t>(range.numberOfMonths()));
    for (QDate month = firstOfMonth(range.start()); month.isValid() && month <= last; month = month.addMonths(1)) {
      starts.push_back(month);
    }
  } else {
    starts.reserve(static_cast<std::size_t>(range.numberOfDays()));
    for (QDate day = range.start(); day.isValid() && day <= range.end(); day = day.addDays(1)) starts.push_back(day);
  }
  return starts;
}

std::optional<std::size_t> bucketIndex(QDate day, QDate first, bool monthly, std::size_t count) {
  if (!day.isValid() || !first.isValid()) return std::nullopt;
  const qint64 offset = monthly ? (yearOf(day) - yearOf(first)) * 12 + day.month() - first.month() : first.daysTo(day);
  if (offset < 0 || static_cast<std::size_t>(offset) >= count) return std::nullopt;
  return static_cast<std::size_t>(offset);
}

QString _label(QDate start, bool monthly, const DayLabel& dayLabel) {
  if (monthly) return QStringLiteral("%1-%2").arg(yearOf(start)).arg(start.month(), 2, 10, QLatin1Char('0'));
  if (dayLabel) return dayLabel(start);
  return QStringLiteral("%1/%2").arg(start.month()).arg(start.day());
}

}  // namespace pv
