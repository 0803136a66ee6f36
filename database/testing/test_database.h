// A TableDatabase for tests: a fixed, settable clock for client defaults,
// predictable uids, and the calendar of a chosen time zone.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <ctime>

#include "core/local_day.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/schema/table.h"

namespace pv::testing {

class FakeClientDefaults final : public ClientDefaults {
 public:
  [[nodiscard]] QDateTime now() const override { return now_; }
  // 00000000000000000000000000000001, …02, … in the order asked for.
  [[nodiscard]] QString newUid() const override {
    return QStringLiteral("%1").arg(++issued_, 32, 10, QLatin1Char('0'));
  }

  void setNow(const QDateTime& now) { now_ = now; }
  [[nodiscard]] int issued() const { return issued_; }

 private:
  QDateTime now_ = QDateTime::fromSecsSinceEpoch(1711880130);  // 2024-03-31 10:15:30 UTC
  mutable int issued_ = 0;
};

class TestDatabase final : public TableDatabase {
 public:
  explicit TestDatabase(const QByteArray& zone = "UTC") : clock_(QTimeZone(zone)) {}

  [[nodiscard]] const ClientDefaults& clientDefaults() const override { return defaults; }
  [[nodiscard]] const ComputerClock& computerClock() const override { return clock_; }

  FakeClientDefaults defaults;

 private:
  ZoneComputerClock clock_;
};

// A private in-memory database with foreign keys enforced.
inline Connection memoryConnection() {
  Connection connection = Connection::open(QStringLiteral(":memory:"));
  connection.execute("PRAGMA foreign_keys = ON;");
  return connection;
}

}  // namespace pv::testing

namespace pv::testing {

// Sets the process's local time zone (TZ) for the life of the object, so
// local moments have a known text form.
class ScopedLocalZone {
 public:
  explicit ScopedLocalZone(const char* zone) : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedLocalZone() {
    if (hadPrevious_) {
      qputenv("TZ", previous_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedLocalZone(const ScopedLocalZone&) = delete;
  ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

 private:
  QByteArray previous_;
  bool hadPrevious_;
};

}  // namespace pv::testing
