#include "database/values/register/register_rows.h"

#include <algorithm>

namespace pv {
namespace {

constexpr qint64 kBillBase = qint64{1} << 32;
constexpr int kMaxBillLine = 63;

}  // namespace

std::optional<quint32> tagColorOf(const RegisterRow& row) {
  for (const RegisterTag& tag : row.tags) {
    if (tag.color != kDefaultTagColor) return tag.color;
  }
  return std::nullopt;
}

qint64 billRowId(qint64 scheduleId, QDate day, int lineIndex) {
  const qint64 days = QDate(1, 1, 1).daysTo(QDate(day.year(), day.month(), day.day()));
  const qint64 line = std::clamp(lineIndex, 0, kMaxBillLine);
  return kBillBase + scheduleId * (qint64{1} << 22) + days + line * (qint64{1} << 50);
}

bool isBillRowId(qint64 rowId) { return rowId > 0xFFFFFFFFLL; }

qint64 scheduleIdOfBillRow(qint64 rowId) { return ((rowId >> 22) - 1024) & 0xFFFFFFFLL; }

}  // namespace pv
