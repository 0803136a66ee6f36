#include <gtest/gtest.h>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "investments/state/currency_values.h"
#include "investments/state/money_styles_state.h"
#include "ledger/accounts/accounts_ledger_state.h"
#include "ledger/accounts/accounts_view_prefs.h"

namespace pv {
namespace {

using testing::dec;
using testsupport::spinUntil;

const ComputedProvider<std::shared_ptr<const AccountsLedger>> testLedger(
    QStringLiteral("testLedger"), [](Ref& ref) -> std::shared_ptr<const AccountsLedger> {
      const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
      if (!accounts.hasData()) return nullptr;
      return std::make_shared<const AccountsLedger>(watchAccountsLedger(ref, accounts.value()));
    });

class AccountsLedgerState : public ::testing::Test {
 protected:
  AccountsLedgerState() {
    testsupport::ensureApplication();
    write("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    write("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2), "
          "(2, 'EUR', 'Euro', 'E', 2), (3, 'USD', 'Dollar again', '$', 2)");
    write("INSERT INTO accounts (id, name, uid, currency_id, initial_balance, updated_at) VALUES "
          "(1, 'Checking', 'a1', 1, '100', 1), (2, 'Euro', 'a2', 2, '0', 1), (3, 'Loose', 'a3', NULL, '5', 1), "
          "(4, 'Copy', 'a4', 3, '1', 1)");
    write("INSERT INTO transactions (id, account_id, date, type, state, amount, transfer_account_id, "
          "transfer_amount, updated_at) VALUES (1, 1, 0, 2, 3, '30', NULL, NULL, 1), "
          "(2, 1, 0, 3, 0, '20', 2, '10', 1)");  // a withdrawal, imported; a transfer
    write("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) VALUES "
          "(1, 2, 1, 0, '2', 'r1', 1)");
    write("INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '1')");
  }

  void write(const char* sql) {
    db->transaction<void>([sql = QString::fromLatin1(sql)](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        for (const char* table : {"transactions", "exchange_rates", "settings"}) {
          tx.connection().noteWritten(QString::fromLatin1(table));
        }
      })
        .waitForFinished();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("ledger.pvdb");
  StateContainer container;
};

TEST_F(AccountsLedgerState, BalancesAndTotalsFollowTheDocument) {
  StateSubscription ledger = container.listen(testLedger, [](const auto*, const auto&) {});
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("ledger.pvdb")});
  const auto converted = [&](const char* total) {
    return spinUntil([&] {
      const std::shared_ptr<const AccountsLedger> l = container.read(testLedger);
      return l && l->summary.total == dec(total) && !l->currenciesById.empty();
    });
  };
  // 100 - 30 + (-20) = 50 and 10 euros at 2 in dollars; the account without a
  // currency and the second dollar row count as dollars.
  ASSERT_TRUE(converted("76"));
  const std::shared_ptr<const AccountsLedger> l = container.read(testLedger);
  EXPECT_EQ(l->balances, (std::map<qint64, Decimal>{{1, dec("50")}, {2, dec("10")}, {3, dec("5")}, {4, dec("1")}}));
  EXPECT_TRUE(l->summary.converted);
  EXPECT_EQ(l->summary.currencyId, 1);
  EXPECT_EQ(l->importedCounts, (std::map<qint64, qint64>{{1, 1}}));
  ASSERT_EQ(l->accounts.size(), 4u);  // Checking, Copy, Euro, Loose
  EXPECT_EQ(l->currencyIdOf(l->accounts[1]), 1);
  EXPECT_FALSE(l->showsEquivalent(l->accounts[1]));
  EXPECT_TRUE(l->showsEquivalent(l->accounts[2]));
  // The styles come from their own source, which may arrive after the balances.
  EXPECT_TRUE(spinUntil([&] {
    const std::shared_ptr<const AccountsLedger> now = container.read(testLedger);
    return now && now->accounts.size() == 4 && now->styleOf(now->accounts[2]).symbol == QStringLiteral("E");
  }));

  write("UPDATE transactions SET amount = '40' WHERE id = 1");
  ASSERT_TRUE(converted("66"));
  write("UPDATE transactions SET amount = '45' WHERE id = 1");
  ASSERT_TRUE(converted("61")) << "a second edit of the same row";
  write("UPDATE transactions SET amount = '40' WHERE id = 1");
  ASSERT_TRUE(converted("66"));
  write("UPDATE exchange_rates SET rate = '3' WHERE id = 1");
  ASSERT_TRUE(converted("76"));
  write("UPDATE exchange_rates SET deleted_at = 5 WHERE id = 1");
  ASSERT_TRUE(converted("56")) << "no rate: the euros count at 1";
  EXPECT_EQ(container.read(testLedger)->summary.fallbackCurrencies, std::vector<qint64>{2});
}

TEST_F(AccountsLedgerState, TheReportsCurrencyValuesFollowTheDocument) {
  StateContainer withValues;
  const CurrencyValues alone = withValues.read(currencyValuesProvider);
  EXPECT_TRUE(alone.latestFxRates->empty() && alone.sameCurrencyIds.empty() && !alone.baseCurrencyId &&
              !alone.usdCurrencyId);
  StateSubscription values = withValues.listen(currencyValuesProvider, [](const auto*, const auto&) {});
  withValues.controller(documentManagerProvider).setSession({db, QStringLiteral("ledger.pvdb")});
  // Each part comes from its own stream: wait for all of them.
  ASSERT_TRUE(spinUntil([&] {
    const CurrencyValues v = withValues.read(currencyValuesProvider);
    return !v.latestFxRates->empty() && !v.sameCurrencyIds.empty() && v.baseCurrencyId.has_value() &&
           v.usdCurrencyId.has_value() && !v.baseMoneyStyle.isPending();
  }));
  const CurrencyValues v = withValues.read(currencyValuesProvider);
  ASSERT_EQ(v.latestFxRates->size(), 1u);
  EXPECT_EQ(v.latestFxRates->front().fromCurrencyId, 2);
  EXPECT_EQ(v.latestFxRates->front().toCurrencyId, 1);
  EXPECT_EQ(v.latestFxRates->front().rate, dec("2"));
  EXPECT_EQ(v.sameCurrencyIds, (SameCurrencyIds{{3, 1}}));
  EXPECT_EQ(v.baseCurrencyId, 1);
  EXPECT_EQ(v.usdCurrencyId, 1);
  EXPECT_EQ(v.baseMoneyStyle.symbol, "$");
  EXPECT_EQ(withValues.read(baseMoneyStyleProvider), v.baseMoneyStyle);
  EXPECT_TRUE(alone.baseMoneyStyle.isPending()) << "no document, no style";
}

}  // namespace
}  // namespace pv
