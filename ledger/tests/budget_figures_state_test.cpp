#include "ledger/categories/budget_figures_state.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

#include "app/state/async_value.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "app/tests/event_loop.h"
#include "app/tests/test_documents.h"
#include "core/budget_figures.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/categories_table.h"
#include "investments/state/currency_values.h"
#include "schedule/home/home_clock.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// Euros (2) at a settable rate to dollars (1), the base.
const SettableProvider<CurrencyValues> testCurrencies(QStringLiteral("testCurrencies"), CurrencyValues{});

CurrencyValues euroRate(const char* rate, std::optional<qint64> base = 1) {
  CurrencyValues values;
  values.latestFxRates =
      std::make_shared<const std::vector<FxRate>>(std::vector<FxRate>{{2, 1, *Decimal::parse(rate), QDate(2025, 1, 1)}});
  values.baseCurrencyId = base;
  values.usdCurrencyId = 1;
  return values;
}

class BudgetFiguresState : public ::testing::Test {
 protected:
  BudgetFiguresState() {
    testsupport::ensureApplication();
    exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
         "(2, 'Second', 'p2', 1)");
    exec("INSERT INTO accounts (id, name, currency_id, portfolio_id, uid, updated_at) VALUES "
         "(1, 'Cash', 2, 1, 'a1', 1), (2, 'Elsewhere', 2, 2, 'a2', 1)");
  }

  // Committed with the table named as written, so that the watches hear of it.
  void exec(const char* sql, const char* table = "transactions") {
    const QString text = QString::fromLatin1(sql);
    const QString written = QString::fromLatin1(table);
    db->transaction<void>([text, written](TransactionContext& tx) {
        tx.connection().prepare(text).run();
        tx.connection().noteWritten(written);
      }).waitForFinished();
  }

  void open(StateContainer& container) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("budgets.pvdb")});
  }

  // "path budget/actual" per figure, or "loading" or the error's text.
  static QString shown(StateContainer& container) {
    const AsyncValue<BudgetFigures> value = container.read(budgetFiguresProvider);
    if (value.isLoading()) return QStringLiteral("loading");
    if (const AsyncError* error = value.errorOrNull()) {
      try {
        std::rethrow_exception(error->error);
      } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
      }
    }
    QStringList out;
    for (const BudgetFigure& f : value.value().inOrder()) {
      out << f.name + u' ' + f.budget.toString() + u'/' + f.actual.toString();
    }
    return out.join(u',');
  }

  std::vector<Override> overrides() {
    return {Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                QStringLiteral("homeClockProvider"),
                                                [clock = clock](Ref&) -> std::shared_ptr<Clock> { return clock; })),
            Override::of(currencyValuesProvider,
                         ComputedProvider<CurrencyValues>(QStringLiteral("currencyValuesProvider"),
                                                          [](Ref& ref) { return ref.watch(testCurrencies); }))};
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("budgets.pvdb");
  // Midday of Wednesday 12 March 2025: the same date in every zone but the farthest.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC));
};

TEST_F(BudgetFiguresState, FollowTheLedgerTheRatesAndTheBaseCurrency) {
  exec("INSERT INTO categories (id, name, budget_limit, budget_period, uid, updated_at) VALUES "
       "(1, 'Food', '-300', 3, 'c1', 1), (2, 'Food:Out', '-70', 1, 'c2', 1)");
  exec("INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at) VALUES "
       "(1, 1, 1741600800, '-31', 'h1', 1)");
  // 10 March counts; 28 February is last month; the other account is another portfolio's.
  exec("INSERT INTO transactions (id, account_id, date, type, amount, category_id, uid) VALUES "
       "(1, 1, 1741600800, 2, '20', 2, 't1'), (2, 1, 1740736800, 2, '500', 1, 't2'), "
       "(3, 2, 1741600800, 2, '900', 1, 't3')");
  StateContainer container(overrides());
  container.set(testCurrencies, euroRate("2"));
  StateSubscription keep = container.listen(budgetFiguresProvider, [](const auto*, const auto&) {});
  open(container);
  // 70 a week is 310 in March; the month amount adds 31.
  ASSERT_TRUE(spinUntil([&] { return shown(container) == "Food -641/-40,Food:Out -70/-40"; })) << qPrintable(shown(container));

  container.set(testCurrencies, euroRate("3"));
  EXPECT_EQ(shown(container), "Food -641/-60,Food:Out -70/-60") << "a new rate";
  container.set(testCurrencies, euroRate("3", std::nullopt));
  EXPECT_EQ(shown(container), "Food -641/-20,Food:Out -70/-20") << "without a base nothing converts";

  exec("INSERT INTO transactions (id, account_id, date, type, amount, category_id, uid) VALUES "
       "(4, 1, 1741773600, 2, '5', 1, 't4')");
  EXPECT_TRUE(spinUntil([&] { return shown(container) == "Food -641/-25,Food:Out -70/-20"; })) << qPrintable(shown(container));
  keep.cancel();
  EXPECT_FALSE(container.holds(budgetFiguresProvider)) << "dropped with its last watcher";
}

template <class T>
StreamProvider<std::vector<T>> failingStream(const char* table, const char* message) {
  return StreamProvider<std::vector<T>>(
      QString::fromLatin1(table), [table, message](Ref& ref) -> std::optional<Watch<std::vector<T>>> {
        AppDatabase* const db = ref.watch(databaseProvider);
        if (db == nullptr) return std::nullopt;
        return db->watches().watch<std::vector<T>>(
            {QString::fromLatin1(table)}, [message](Connection&) -> std::vector<T> { throw std::runtime_error(message); });
      });
}

TEST_F(BudgetFiguresState, AFailingCategoryStreamIsTheValuesError) {
  std::vector<Override> withFailure = overrides();
  withFailure.push_back(
      Override::of(scopedCategoriesProvider, failingStream<Category>("categories", "categories failed")));
  StateContainer container(std::move(withFailure));
  StateSubscription keep = container.listen(budgetFiguresProvider, [](const auto*, const auto&) {});
  EXPECT_EQ(shown(container), "loading") << "no document yet";
  open(container);
  EXPECT_TRUE(spinUntil([&] { return shown(container) == "categories failed"; })) << qPrintable(shown(container));
}

}  // namespace
}  // namespace pv
