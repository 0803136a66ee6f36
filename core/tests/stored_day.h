// A day as the document stores a transaction's date: its seconds at 10:00 UTC.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <QtGlobal>

namespace pv::testsupport {

inline qint64 storedDay(const char* isoDay) {
  return QDateTime(QDate::fromString(QString::fromLatin1(isoDay), Qt::ISODate), QTime(10, 0), QTimeZone::utc())
      .toSecsSinceEpoch();
}

}  // namespace pv::testsupport
