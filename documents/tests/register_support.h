// The register tests' day values as the document stores them.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace pv::testsupport {

// The stored value of a day given as ISO text (2024-01-09).
inline qint64 stored(const char* isoDay) {
  return QDateTime(QDate::fromString(QString::fromLatin1(isoDay), Qt::ISODate), QTime(10, 0), QTimeZone::utc())
      .toSecsSinceEpoch();
}

}  // namespace pv::testsupport
