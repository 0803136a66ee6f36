// The names the catch-up's notice gives the schedules of a portfolio: the
// payee, else the comment, else the account, of live schedules only.
#include "schedule/schedule_names.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/tests/test_application.h"
#include "core/future_watch.h"
#include "schedule_save_document.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ScheduleNames, ThePayeeElseTheCommentElseTheAccountOfEveryLiveScheduleOfThePortfolio) {
  testing::ScheduleSaveDocument doc;
  doc.exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
  doc.exec("INSERT INTO payees (id, name, uid, updated_at) VALUES (2, '   ', 'y2', 1)");
  doc.exec("INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, payee_id, comment, "
           "frequency_code, anchor_date, next_date, deleted_at, uid, updated_at) VALUES "
           "(1, 1, 1, 0, '10', 1, 'Flat', 0, 0, 0, NULL, 's1', 1), "
           "(2, 1, 1, 0, '10', 2, ' Gym ', 0, 0, 0, NULL, 's2', 1), "
           "(3, 1, 3, 0, '10', NULL, '  ', 0, 0, 0, NULL, 's3', 1), "
           "(4, 1, 1, 0, '10', 1, '', 0, 0, 0, 5, 's4', 1), "
           "(5, 2, 1, 0, '10', 1, '', 0, 0, 0, NULL, 's5', 1)");
  const std::shared_ptr<AppDatabase> db(&doc.db(), [](AppDatabase*) {});
  QFuture<std::map<qint64, QString>> read = scheduleNamesInPortfolio(db, 1);
  ASSERT_TRUE(testsupport::spinUntil([&] { return read.isFinished(); }));
  ASSERT_TRUE(holdsValue(read));
  EXPECT_EQ(read.result(), (std::map<qint64, QString>{{1, u"Landlord"_s}, {2, u"Gym"_s}, {3, u"Euro"_s}}));
}

}  // namespace
}  // namespace pv
