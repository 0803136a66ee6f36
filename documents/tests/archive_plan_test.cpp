#include <gtest/gtest.h>

#include "database/schema/converters.h"
#include "documents/archive/archive_writer.h"
#include "documents/tests/manager_fixture.h"

namespace pv {
namespace {

class ArchivePlanOfActive : public testsupport::ManagerFixture {};

TEST_F(ArchivePlanOfActive, CountsTheOpenDocumentsTransactionsUpToTheCutOffWithoutTradeCashEntries) {
  const QString path = file("Ledger.pvdb");
  makeDocument(path);
  execOn(path, QStringLiteral(
                   "INSERT INTO accounts (id, name) VALUES (1, 'Checking');"
                   "INSERT INTO investments (id, symbol) VALUES (1, 'X');"
                   "INSERT INTO transactions (id, account_id, date, type, amount, deleted_at) VALUES"
                   " (1, 1, %1, 1, '-1', NULL), (2, 1, %2, 1, '-1', NULL), (3, 1, %2, 1, '-1', NULL),"
                   " (4, 1, %2, 1, '-1', 5), (5, 1, %3, 1, '-1', NULL);"
                   "INSERT INTO investment_transactions (investment_id, account_id, date, type, linked_transaction_id)"
                   " VALUES (1, 1, %2, 0, 3);")
                   .arg(CalendarDayConverter::bound(QDate(2024, 1, 1)))
                   .arg(CalendarDayConverter::bound(QDate(2024, 12, 31)))
                   .arg(CalendarDayConverter::bound(QDate(2025, 1, 1))));
  DocumentManager& manager = start();
  ASSERT_EQ(wait(manager.openDocument(path)), nullptr);
  QFuture<ArchivePlan> plan = manager.planArchiveOfActive(QDate(2024, 12, 31));
  ASSERT_EQ(wait(plan), nullptr);
  EXPECT_EQ(plan.result().transactionCount, 2);
}

}  // namespace
}  // namespace pv
