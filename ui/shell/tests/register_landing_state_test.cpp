#include <gtest/gtest.h>

#include <memory>

#include "app/state/state_container.h"
#include "core/enums.h"
#include "core/narrow_code.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_state.h"
#include "ui/shell/search/register_landing.h"
#include "ui/shell/search/search_state.h"

namespace pv {
namespace {

TEST(RegisterLandingState, ALandingSetsTheRegistersStateInTheGraph) {
  StateContainer container;
  container.controller(hideReconciledProvider, qint64{1}).set(true);
  RegisterQuery unreconciled;
  unreconciled.unreconciledOnly = true;
  container.controller(registerQueryProvider, qint64{1}).set(unreconciled);
  const std::shared_ptr<RegisterLandingTarget> target = container.read(registerLandingTargetProvider);
  ASSERT_TRUE(target);

  Account checking;
  checking.id = 1;
  checking.name = QStringLiteral("Checking");
  SearchLedger ledger;
  ledger.allAccounts = {checking};
  ledger.allAccountsLoaded = true;
  ledger.scopedAccounts = {checking};
  const LedgerTransaction reconciled{.id = 5,
                                     .accountId = 1,
                                     .amount = Decimal(20),
                                     .date = QDate(2024, 3, 5),
                                     .type = narrowCode(code(TransactionType::withdrawal)),
                                     .state = narrowCode(code(TransactionState::reconciled))};
  landOnTransaction(*target, reconciled, ledger, QString(), NumberMarks{});

  EXPECT_EQ(container.read(selectedAccountIdProvider), qint64{1});
  EXPECT_FALSE(container.read(hideReconciledProvider, qint64{1}));
  EXPECT_FALSE(container.read(registerQueryProvider, qint64{1}).unreconciledOnly) << "a filter the line fails goes";
}

}  // namespace
}  // namespace pv
