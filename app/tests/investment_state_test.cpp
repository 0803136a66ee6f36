#include "app/state/investment_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/state/app_state.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/investment_prices_table.h"
#include "investments/investment_service.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

void write(AppDatabase& database, const char* sql) {
  database.transaction<void>([sql = QString::fromLatin1(sql)](TransactionContext& tx) {
      tx.connection().prepare(sql).run();
      for (const char* table : {"investment_prices", "investments", "settings", "accounts", "currencies"}) {
        tx.connection().noteWritten(QString::fromLatin1(table));
      }
    }).waitForFinished();
}

class InvestmentState : public ::testing::Test {
 protected:
  InvestmentState() {
    testsupport::ensureApplication();
    write(*db, "INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar')");
    write(*db, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    write(*db, "INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Broker', 'a1', 1, 1), "
               "(2, 'Sold', 'a2', 1, 1)");
    write(*db, "INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', 'i1', 1)");
    // Two prices of one day apart and a deleted newer one.
    write(*db, "INSERT INTO investment_prices (investment_id, date, price, uid, updated_at, deleted_at) VALUES "
               "(1, 1746093600, '10', 'q1', 1, NULL), (1, 1746180000, '12', 'q2', 1, NULL), "
               "(1, 1746266400, '99', 'q3', 1, 5)");
  }
  std::map<qint64, Decimal> holdings() { return container.read(accountHoldingsValueProvider); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("one.pvdb");
  StateContainer container;
};

TEST_F(InvestmentState, HoldingsFollowTradesPricesAndTheChoice) {
  std::vector<StateSubscription> held;
  held.push_back(container.listen(accountHoldingsValueProvider, [](const auto*, const auto&) {}));
  held.push_back(container.listen(investmentCashAmountsProvider, [](const auto*, const auto&) {}));
  container.controller(documentManagerProvider).setSession({db, u"one.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return container.read(latestInvestmentPricesProvider).hasData(); }));
  EXPECT_EQ(container.read(latestInvestmentPricesProvider).value().at(1).price, Decimal(12));

  InvestmentService& service = *container.read(investmentServiceProvider);
  const QDate day(2025, 5, 1);
  (void)service.addInvestmentTransaction(1, day, 1, u"ACME"_s, InvestmentTransactionType::buy,
                                         {.count = Decimal(3), .price = Decimal(10)}).result();
  (void)service.addInvestmentTransaction(2, day, 1, u"ACME"_s, InvestmentTransactionType::buy,
                                         {.count = Decimal(2), .price = Decimal(10)}).result();
  (void)service.addInvestmentTransaction(2, day, 1, u"ACME"_s, InvestmentTransactionType::sell,
                                         {.count = Decimal(2), .price = Decimal(11)}).result();
  // Every position sold: no entry for account 2.
  ASSERT_TRUE(spinUntil([&] { return holdings() == std::map<qint64, Decimal>{{1, Decimal(36)}}; }));
  ASSERT_TRUE(spinUntil([&] {
    const AsyncValue<std::map<qint64, Decimal>> cash = container.read(investmentCashAmountsProvider);
    return cash.hasData() && cash.value().size() == 3;
  }));

  for (const char* text : {"False", "0"}) {
    SCOPED_TRACE(text);
    db->setSetting(u"accounts.addInvestmentValue"_s, QString::fromLatin1(text)).waitForFinished();
    EXPECT_TRUE(addInvestmentValueEnabled(*db).result());
  }
  db->setSetting(u"accounts.addInvestmentValue"_s, u"false"_s).waitForFinished();
  EXPECT_FALSE(addInvestmentValueEnabled(*db).result());
  container.controller(addInvestmentValueProvider).set(false).waitForFinished();
  EXPECT_TRUE(holdings().empty());
  EXPECT_EQ(db->getSetting(u"accounts.addInvestmentValue"_s).result(), u"false"_s);
  QFuture<void> on = container.controller(addInvestmentValueProvider).set(true);
  EXPECT_EQ(container.read(addInvestmentValueProvider).value(), true) << "shown before the write";
  ASSERT_TRUE(spinUntil([&] { return holdings() == std::map<qint64, Decimal>{{1, Decimal(36)}}; }));
  on.waitForFinished();
}

}  // namespace
}  // namespace pv
