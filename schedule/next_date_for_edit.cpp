#include "schedule/next_date_for_edit.h"

#include <limits>
#include <optional>

#include "app/text/app_localizations.h"
#include "core/local_day.h"
#include "core/schedule.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/internal/old_series.h"

namespace pv {

namespace {

// A stored code outside int reads as an unknown code does: monthly.
FrequencyType frequencyOfCode(qint64 stored) {
  if (stored < std::numeric_limits<int>::min() || stored > std::numeric_limits<int>::max()) {
    return FrequencyType::oneMonth;
  }
  return fromCode<FrequencyType>(static_cast<int>(stored));
}

// The stored next date no longer lies on the half-month chain of the stored
// start, or it does and the last posted date does not: the series was moved
// by hand, so its floor says nothing.
bool offItsChain(const ScheduledTransaction& stored) {
  if (frequencyOfCode(stored.frequencyCode) != FrequencyType::twiceAMonth || !stored.lastPostedDate) return false;
  return !isOnTwiceAMonthChain(stored.anchorDate, stored.nextDate) ||
         !isOnTwiceAMonthChain(stored.anchorDate, *stored.lastPostedDate);
}

struct Limit {
  QDate day;
  bool fromLastPosted = false;
};

std::optional<Limit> bindingLimit(const std::optional<QDate>& floor, const std::optional<QDate>& lastPosted) {
  if (!floor && !lastPosted) return std::nullopt;
  if (!floor) return Limit{*lastPosted, true};
  if (!lastPosted) return Limit{*floor, false};
  if (*floor > *lastPosted) return Limit{*floor, false};
  return Limit{*lastPosted, true};
}

}  // namespace

// Counted in seconds from the local midnight: across a change of the clocks
// the window begins on the local day that moment falls on.
QDate oldSeriesWindowStart(QDate before, const ComputerClock& clock) {
  return clock.dayOf(clock.midnightSeconds(before) - kOldSeriesWindowSeconds);
}

std::optional<QDate> oldSeriesFloorBefore(QDate before, QDate anchor, qint64 frequencyCode,
                                          const ComputerClock& clock) {
  const FrequencyType frequency = frequencyOfCode(frequencyCode);
  std::optional<QDate> candidate;
  if (anchor < before) candidate = anchor;
  const QDate windowStart = oldSeriesWindowStart(before, clock);
  const QDate from = windowStart.isValid() && windowStart > anchor ? windowStart : anchor;
  for (const QDate& occurrence : nextOccurrences(frequency, anchor, from, 900)) {
    if (occurrence >= before) break;
    candidate = occurrence;
  }
  return candidate;
}

bool isOnTwiceAMonthChain(QDate anchor, QDate day) {
  const QList<QDate> first = nextOccurrences(FrequencyType::twiceAMonth, anchor, day.addDays(-1), 1);
  return !first.isEmpty() && first.front() == day;
}

QString NextDateRefused::reasonIn(const AppLocalizations& l10n) const {
  return l10n.scheduleRefusedNoOccurrence(fromLastPosted ? QStringLiteral("posted") : QStringLiteral("scheduled"),
                                          dateFormat.shortDate(limit));
}

NextDateForEdit nextDateForEdit(const LoftdeskDateFormat& dateFormat, const ScheduledTransaction& stored,
                                QDate newStart, FrequencyType newFrequency, const ComputerClock& clock) {
  if (stored.anchorDate == newStart && stored.frequencyCode == code(newFrequency)) return NextDateUnchanged{};

  std::optional<QDate> floor;
  if (stored.nextDate != stored.anchorDate && !offItsChain(stored)) {
    floor = oldSeriesFloorBefore(stored.nextDate, stored.anchorDate, stored.frequencyCode, clock);
  }
  const std::optional<Limit> limit = bindingLimit(floor, stored.lastPostedDate);
  if (!limit) return NextDateComputed{newStart};

  const QList<QDate> next = nextOccurrences(newFrequency, newStart, limit->day, 1);
  if (!next.isEmpty()) return NextDateComputed{next.front()};
  return NextDateRefused{limit->fromLastPosted, limit->day, dateFormat};
}

}  // namespace pv
