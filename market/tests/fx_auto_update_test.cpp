#include "market/fx_auto_update.h"

#include <gtest/gtest.h>

#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "database/schema/setting_keys.h"
#include "database/tests/database_doubles.h"
#include "market/fx_update.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::DatabaseFixture;

class FxDueTest : public ::testing::Test {
 protected:
  FxDueTest() {
    testsupport::ensureApplication();
    exec(u"INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro'), "
         "(3, 'GBP', 'Pound')"_s);
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.execute(sql); }).waitForFinished();
  }
  // A rate row on a day stored at 10:00 UTC.
  void rate(int from, int to, QDate day, bool deleted = false) {
    const qint64 seconds = QDateTime(day, QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch();
    exec(u"INSERT INTO exchange_rates (from_currency_id, to_currency_id, date, rate, deleted_at) "
         "VALUES (%1, %2, %3, '1.5', %4)"_s.arg(from).arg(to).arg(seconds).arg(deleted ? u"1"_s : u"NULL"_s));
  }
  bool due(std::function<bool(const QString&)> backingOff = {}) {
    const FxUpdatePlan plan = planFxUpdate(*db).result().value();
    return fxUpdateDue(*db, plan, now, std::move(backingOff)).result();
  }

  const QDate today{2025, 3, 5};
  const QDateTime now{today, QTime(12, 0), QTimeZone::utc()};
  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
};

TEST_F(FxDueTest, DueWhileACurrencyLacksARateWithTheBaseForToday) {
  EXPECT_TRUE(due());  // no rates at all
  rate(1, 2, today);
  rate(3, 1, today.addDays(-1));
  rate(3, 2, today);  // not with the base
  EXPECT_TRUE(due());
  rate(3, 1, today, /*deleted=*/true);
  EXPECT_TRUE(due());
  rate(3, 1, today);  // either direction counts
  EXPECT_FALSE(due());
}

TEST_F(FxDueTest, ACurrencyBackingOffMakesNoRunDue) {
  rate(1, 2, today);
  EXPECT_TRUE(due());
  EXPECT_FALSE(due([](const QString& code) { return code == u"GBP"_s; }));
  EXPECT_TRUE(due([](const QString& code) { return code == u"EUR"_s; }));
}

TEST_F(FxDueTest, TheSwitchIsOffOnlyForFalse) {
  EXPECT_TRUE(fxAutoUpdateEnabled(*db).result());
  setFxAutoUpdateEnabled(*db, false).waitForFinished();
  EXPECT_EQ(db->getSetting(QString(settingKeys::kFxAutoUpdate)).result(), u"false"_s);
  EXPECT_FALSE(fxAutoUpdateEnabled(*db).result());
  db->setSetting(QString(settingKeys::kFxAutoUpdate), u"no"_s).waitForFinished();
  EXPECT_TRUE(fxAutoUpdateEnabled(*db).result());
  setFxAutoUpdateEnabled(*db, true).waitForFinished();
  EXPECT_EQ(db->getSetting(QString(settingKeys::kFxAutoUpdate)).result(), u"true"_s);
}

}  // namespace
}  // namespace pv
