#include "schedule/home/dashboard_snapshot.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/period.h"

namespace pv {
namespace {

TEST(DashboardGate, TheFirstListLoadingOrFailedDecides) {
  using Accounts = AsyncValue<std::vector<Account>>;
  using Transactions = AsyncValue<SharedRows<LedgerTransaction>>;
  using Splits = AsyncValue<std::vector<LedgerSplit>>;
  using Payees = AsyncValue<std::vector<Payee>>;
  using Categories = AsyncValue<std::vector<Category>>;
  const auto failed = [](const char* why) { return std::make_exception_ptr(std::runtime_error(why)); };
  const Accounts accountsReady = Accounts::data({});
  const Accounts accountsFailed = Accounts::failure(failed("accounts unreadable"));
  const Transactions transactionsReady = Transactions::data({});
  const Transactions transactionsLoading = Transactions::loading();
  const Splits splits = Splits::data({});
  const Payees payees = Payees::data({});
  const Categories categoriesReady = Categories::data({});
  const Categories categoriesFailed = Categories::failure(failed("categories unreadable"));

  const DashboardLists ready{&accountsReady, &transactionsReady, &splits, &payees, &categoriesReady};
  EXPECT_EQ(dashboardGate(ready).kind, DashboardGateKind::ready);

  // Loading transactions come before failed categories.
  const DashboardLists loading{&accountsReady, &transactionsLoading, &splits, &payees, &categoriesFailed};
  EXPECT_EQ(dashboardGate(loading).kind, DashboardGateKind::loading);

  // A failed account list wins over anything still loading.
  const DashboardLists accounts{&accountsFailed, &transactionsLoading, &splits, &payees, &categoriesFailed};
  const DashboardGate gate = dashboardGate(accounts);
  EXPECT_EQ(gate.kind, DashboardGateKind::failed);
  EXPECT_TRUE(gate.error.contains(QStringLiteral("accounts unreadable"))) << gate.error.toStdString();

  const DashboardLists last{&accountsReady, &transactionsReady, &splits, &payees, &categoriesFailed};
  EXPECT_EQ(dashboardGate(last).kind, DashboardGateKind::failed);
  EXPECT_TRUE(dashboardGate(last).error.contains(QStringLiteral("categories unreadable")));
}

TEST(MonthPeriod, CoversTheDatesMonth) {
  const Period period = monthPeriod(QDate(2024, 2, 17));
  EXPECT_EQ(period.type(), PeriodType::customDates);
  EXPECT_EQ(period.customStart(), std::optional<QDate>(QDate(2024, 2, 1)));
  EXPECT_EQ(period.customEnd(), std::optional<QDate>(QDate(2024, 2, 29)));
}

}  // namespace
}  // namespace pv
