#include "core/stored_moment.h"

#include <QDateTime>

#include "core/error.h"
#include "core/local_day.h"

namespace pv {

StoredMoment::StoredMoment(const QDateTime& moment) {
  if (!moment.isValid()) throw ArgumentError("moment", "must be a valid date-time");
  seconds_ = moment.toMSecsSinceEpoch() / 1000;  // division truncates toward zero
}

QDateTime StoredMoment::toDateTime() const { return QDateTime::fromSecsSinceEpoch(seconds_); }

QDateTime StoredMoment::toDateTime(const ComputerClock& clock) const { return clock.momentAt(seconds_); }

}  // namespace pv
