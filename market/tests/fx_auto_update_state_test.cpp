#include "app/state/state_container.h"
#include "market/fx_auto_update_state.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <chrono>
#include <memory>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/access/money/currency_ids_in_use.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testsupport::spinUntil;

TEST(CurrencyIdsInUse, AListIsReadAsASetInAnyOrder) {
  EXPECT_EQ(currencyIdsOfList(u"3,1,2"_s), (std::set<qint64>{1, 2, 3}));
  EXPECT_EQ(currencyIdsOfList(u"2,3,1"_s), currencyIdsOfList(u"1,2,3"_s));
  EXPECT_TRUE(currencyIdsOfList(std::nullopt).empty());
  EXPECT_TRUE(currencyIdsOfList(u""_s).empty());
}

class FxAutoUpdateState : public ::testing::Test {
 protected:
  FxAutoUpdateState() {
    testsupport::ensureApplication();
    for (const auto& document : {one, two}) {
      write(*document, u"INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')"_s,
            "currencies");
    }
  }
  ~FxAutoUpdateState() override {
    for (auto& call : calls) {
      if (!call->future().isFinished()) {
        call->addResult(std::nullopt);
        call->finish();
      }
    }
  }

  static void write(AppDatabase& database, const QString& sql, const char* table) {
    database.transaction<void>([sql, table](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        tx.connection().noteWritten(QString::fromLatin1(table));
      }).waitForFinished();
  }
  void open(const std::shared_ptr<AppDatabase>& document, const char* name) {
    container.controller(documentManagerProvider).setSession({document, QString::fromLatin1(name)});
  }
  std::shared_ptr<FxAutoUpdater> updater() { return container.read(fxAutoUpdaterProvider); }
  // Moves the clock past a debounce and waits for the run to ask the fetcher.
  bool runReachesTheFetcher(std::size_t calls_before) {
    clock->advance(3s);
    return spinUntil([&] { return calls.size() > calls_before; });
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> one = documents.open("one.pvdb");
  std::shared_ptr<AppDatabase> two = documents.open("two.pvdb");
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::utc()));
  std::vector<std::shared_ptr<QPromise<std::optional<FrankfurterResult>>>> calls;
  std::vector<QStringList> asked;
  StateContainer container{{
      Override::of(fxClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                        u"fxClockProvider"_s, [this](Ref&) -> std::shared_ptr<Clock> { return clock; })),
      Override::of(fxFetcherProvider,
                   ComputedProvider<FxFetcher>(u"fxFetcherProvider"_s,
                                               [this](Ref&) -> FxFetcher {
                                                 return [this](const QString&, const QStringList& codes) {
                                                   auto promise = std::make_shared<
                                                       QPromise<std::optional<FrankfurterResult>>>();
                                                   promise->start();
                                                   calls.push_back(promise);
                                                   asked.push_back(codes);
                                                   return promise->future();
                                                 };
                                               })),
  }};
};

TEST_F(FxAutoUpdateState, TheUpdaterRunsAtOpenAndWhenTheCurrenciesInUseChange) {
  StateSubscription kept = container.listen(fxAutoUpdaterProvider, [](const auto*, const auto&) {});
  EXPECT_EQ(updater(), nullptr);
  open(one, "one.pvdb");
  const std::shared_ptr<FxAutoUpdater> first = updater();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(runReachesTheFetcher(0));
  EXPECT_EQ(asked.back(), QStringList{u"EUR"_s});
  calls.back()->addResult(std::nullopt);  // no answer: no back-off
  calls.back()->finish();
  ASSERT_TRUE(spinUntil([&] { return !first->isRunning(); }));

  // A new currency triggers a run that asks for it too.
  write(*one, u"INSERT INTO currencies (id, code, name) VALUES (3, 'GBP', 'Pound')"_s, "currencies");
  ASSERT_TRUE(spinUntil([&] { return clock->nextDue() == std::optional<std::chrono::milliseconds>(3s); }));
  ASSERT_TRUE(runReachesTheFetcher(1));
  EXPECT_EQ(asked.back(), (QStringList{u"EUR"_s, u"GBP"_s}));
  calls.back()->addResult(FrankfurterResult{QDate(2025, 3, 5), {{u"EUR"_s, Decimal::fromUnscaled(9, 1)}}});
  calls.back()->finish();
  ASSERT_TRUE(spinUntil([&] { return !first->isRunning(); }));
  EXPECT_EQ(first->backOff().size(), 1U);  // GBP

  // Another document: the old updater is disposed, the new one starts afresh.
  open(two, "two.pvdb");
  const std::shared_ptr<FxAutoUpdater> second = updater();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->isDisposed());
  EXPECT_FALSE(second->isDisposed());
  EXPECT_TRUE(second->backOff().empty());
  ASSERT_TRUE(runReachesTheFetcher(2));
  EXPECT_EQ(asked.back(), QStringList{u"EUR"_s});
  // The run ends here: a download left asking would end, and log, in
  // whatever runs after this test in the process.
  calls.back()->addResult(std::nullopt);
  calls.back()->finish();
  ASSERT_TRUE(spinUntil([&] { return !second->isRunning(); }));
}

TEST_F(FxAutoUpdateState, TheSwitchShowsAChangeAtOnceAndStoresIt) {
  open(one, "one.pvdb");
  StateSubscription kept = container.listen(fxAutoUpdateEnabledProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return container.read(fxAutoUpdateEnabledProvider).hasData(); }));
  EXPECT_TRUE(container.read(fxAutoUpdateEnabledProvider).value());
  const QFuture<void> written = container.controller(fxAutoUpdateEnabledProvider).set(false);
  EXPECT_FALSE(container.read(fxAutoUpdateEnabledProvider).value());
  ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  EXPECT_EQ(one->getSetting(QString(settingKeys::kFxAutoUpdate)).result(), u"false"_s);
  // The other document has its own switch.
  open(two, "two.pvdb");
  ASSERT_TRUE(spinUntil([&] { return container.read(fxAutoUpdateEnabledProvider).hasData(); }));
  EXPECT_TRUE(container.read(fxAutoUpdateEnabledProvider).value());
}

}  // namespace
}  // namespace pv
