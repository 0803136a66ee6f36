// Literals for the database tests: the test database's clock and the day the
// table tests store, the register's two accounts, moments and UTF-8 texts.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace pv::testing {

inline constexpr qint64 kStamp = 1711880130;  // TestDatabase's clock: 2024-03-31 10:15:30 UTC
inline const QDate kDay(2024, 3, 31);
inline constexpr qint64 kDayStored = 1711879200;  // kDay as stored: 2024-03-31 10:00:00 UTC

// The register's own account and the other side of its transfers.
inline constexpr qint64 kChecking = 1;
inline constexpr qint64 kSavings = 2;

inline QDateTime atSecond(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

inline QString utf8(const char* value) { return QString::fromUtf8(value); }

}  // namespace pv::testing
