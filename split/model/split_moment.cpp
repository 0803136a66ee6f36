#include "split/model/split_moment.h"

#include <QDateTime>
#include <QTimeZone>

namespace pv {

SplitMoment SplitMoment::fromDateTime(const QDateTime& moment) {
  return SplitMoment(moment.toMSecsSinceEpoch() * 1000);
}

SplitMoment SplitMoment::now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }

QDateTime SplitMoment::toDateTime() const {
  // Floor, so that a moment before the epoch keeps its millisecond.
  const qint64 millis = micros_ >= 0 ? micros_ / 1000 : -((-micros_ + 999) / 1000);
  return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

}  // namespace pv
