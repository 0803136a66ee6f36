#include "schedule/home/activity_figures.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/enums.h"
#include "database/tables/accounts_table.h"
#include "schedule/tests/dashboard_rows.h"

namespace pv {
namespace {

using testsupport::account;
using testsupport::ledgerTransaction;

std::vector<qint64> idsOf(const std::vector<LedgerTransaction>& transactions) {
  std::vector<qint64> ids;
  for (const LedgerTransaction& each : transactions) ids.push_back(each.id);
  return ids;
}

TEST(RecentTransactions, NewestDateFirstThenHighestIdAndOnlyThoseInScope) {
  const QDate day(2026, 3, 10);
  LedgerTransaction fromElsewhere = ledgerTransaction(6, 9, day.addDays(-3), TransactionType::transfer, "5");
  fromElsewhere.transferAccountId = 2;
  const std::vector<LedgerTransaction> all = {
      ledgerTransaction(1, 1, day, TransactionType::deposit, "1"),
      ledgerTransaction(4, 1, day, TransactionType::withdrawal, "1"),
      ledgerTransaction(2, 2, day.addDays(1), TransactionType::withdrawal, "1"),
      ledgerTransaction(7, 9, day.addDays(2), TransactionType::withdrawal,
                        "1"),  // another portfolio's
      ledgerTransaction(3, 1, day.addDays(-40), TransactionType::withdrawal, "1"),
      fromElsewhere,
  };
  EXPECT_EQ(idsOf(recentTransactions(all)), (std::vector<qint64>{7, 2, 4, 1, 6, 3}));

  const std::vector<Account> scope = {account(1, std::nullopt, "0"), account(2, std::nullopt, "0")};
  EXPECT_EQ(idsOf(recentInScope(all, scope, 8)), (std::vector<qint64>{2, 4, 1, 6, 3}));
  EXPECT_EQ(idsOf(recentInScope(all, scope, 3)), (std::vector<qint64>{2, 4, 1}));
  EXPECT_TRUE(recentInScope(all, {}, 8).empty());
}

}  // namespace
}  // namespace pv
