#include "investments/state/investment_state.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>

#include "app/state/database_provider.h"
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

void writeInvestments(AppDatabase& database, const char* sql) {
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
    writeInvestments(*db, "INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar')");
    writeInvestments(*db, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    writeInvestments(*db,
                     "INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Broker', 'a1', 1, 1), "
                     "(2, 'Sold', 'a2', 1, 1)");
    writeInvestments(*db, "INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', 'i1', 1)");
    // Two prices of one day apart and a deleted newer one.
    writeInvestments(*db,
                     "INSERT INTO investment_prices (investment_id, date, price, uid, updated_at, deleted_at) VALUES "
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

// Counts the runs of the cash-amount query on the document's connection
// and holds the worker on demand, so that writes queue behind one another.
class CashReadCounter {
 public:
  explicit CashReadCounter(AppDatabase& database) : db_(database) {
    db_.run<void>([this](Connection& c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &traced, this); })
        .waitForFinished();
  }
  ~CashReadCounter() {
    db_.run<void>([](Connection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }).waitForFinished();
  }
  CashReadCounter(const CashReadCounter&) = delete;
  CashReadCounter& operator=(const CashReadCounter&) = delete;

  [[nodiscard]] int reads() const { return reads_; }

 private:
  static int traced(unsigned, void* self, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql != nullptr && std::strstr(sql, R"(JOIN "transactions" t)") != nullptr) {
      ++static_cast<CashReadCounter*>(self)->reads_;
    }
    return 0;
  }

  AppDatabase& db_;
  std::atomic<int> reads_ = 0;
};

TEST_F(InvestmentState, TenTradesDuringOneCashReadCauseOneMoreRead) {
  std::vector<std::map<qint64, Decimal>> emitted;
  const StateSubscription listening = container.listen(
      investmentCashAmountsProvider, [&](const auto*, const AsyncValue<std::map<qint64, Decimal>>& next) {
        if (next.hasData()) emitted.push_back(next.value());
      });
  CashReadCounter counter(*db);
  container.controller(documentManagerProvider).setSession({db, u"one.pvdb"_s});
  ASSERT_TRUE(spinUntil([&] { return emitted.size() == 1; }));
  ASSERT_EQ(counter.reads(), 1);

  // The worker is held while ten trades are booked: the first commit starts
  // a read that waits behind the other nine, whose notices all land while
  // it is in flight and ask for one read after it.
  InvestmentService& service = *container.read(investmentServiceProvider);
  std::promise<void> release;
  QFuture<void> held = db->run<void>([opened = release.get_future().share()](Connection&) { opened.wait(); });
  std::vector<QFuture<qint64>> trades;
  for (int i = 1; i <= 10; ++i) {
    trades.push_back(service.addInvestmentTransaction(1, QDate(2025, 5, i), 1, u"ACME"_s,
                                                      InvestmentTransactionType::buy,
                                                      {.count = Decimal(i), .price = Decimal(10)}));
  }
  release.set_value();
  held.waitForFinished();
  for (QFuture<qint64>& trade : trades) trade.waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return counter.reads() == 3 && emitted.size() == 2; }));
  // The loop turns a while longer: no read and no value follow.
  for (int spin = 0; spin < 20; ++spin) {
    db->run<void>([](Connection&) {}).waitForFinished();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(counter.reads(), 3);
  ASSERT_EQ(emitted.size(), 2U);
  EXPECT_TRUE(emitted.front().empty());
  EXPECT_EQ(emitted.back().size(), 10U);
  EXPECT_EQ(emitted.back().at(trades.back().result()), Decimal(100)) << "the last trade's cash leg";
}

}  // namespace
}  // namespace pv
