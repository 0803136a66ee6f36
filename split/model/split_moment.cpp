#include "split/model/split_moment.h"

#include <QDateTime>

namespace pv {

SplitMoment SplitMoment::fromDateTime(const QDateTime& moment) {
  return SplitMoment(moment.toMSecsSinceEpoch() * 1000);
}

SplitMoment SplitMoment::now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }

}  // namespace pv
