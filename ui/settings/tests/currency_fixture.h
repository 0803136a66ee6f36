// The Currency & Quotes tab's world: the settings fixture with a temporary
// document open, a rate fetcher whose answers the test gives, a fixed clock
// (no automatic run comes by itself) and an in-memory keychain that can be
// told to refuse.
#pragma once

#include <QApplication>
#include <QPromise>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "keychain/secret_store_provider.h"
#include "keychain/testing/failing_secret_store.h"
#include "market/fx_auto_update_state.h"
#include "ui/settings/tests/settings_fixture.h"

namespace pv::testsupport {

using FxCall = std::shared_ptr<QPromise<std::optional<FrankfurterResult>>>;

// Acts on the next modal dialog once it is up.
inline void onNextModal(std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

// What the state graph reaches: made before it and gone after it.
struct CurrencyWorld {
  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("money.pvdb");
  std::shared_ptr<pv::testing::FailingSecretStore> keychain = std::make_shared<pv::testing::FailingSecretStore>();
  std::vector<FxCall> calls;
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::utc()));
};

class CurrencyFixture : protected CurrencyWorld, public SettingsFixture {
 protected:
  CurrencyFixture() : SettingsFixture(overrides(static_cast<CurrencyWorld*>(this))) {
    ensureApplication();
    container_->controller(documentManagerProvider).setSession({db, QStringLiteral("money.pvdb")});
    // The app keeps the updater; so does the test.
    keepUpdater_ = container_->listen(fxAutoUpdaterProvider, [](const auto*, const auto&) {});
  }
  ~CurrencyFixture() override {
    for (const FxCall& call : calls) {
      if (!call->future().isFinished()) {
        call->addResult(std::nullopt);
        call->finish();
      }
    }
  }

  void sql(const QString& statement, const char* table) {
    db->transaction<void>([statement, table](TransactionContext& tx) {
        tx.connection().prepare(statement).run();
        tx.connection().noteWritten(QString::fromLatin1(table));
      }).waitForFinished();
  }
  // USD (1, the base by being first), EUR (2), GBP (3).
  void threeCurrencies() {
    sql(QStringLiteral("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES "
                       "(1, 'USD', 'US Dollar', '$', 2), (2, 'EUR', 'Euro', '€', 2), (3, 'GBP', 'Pound', '£', 2)"),
        "currencies");
  }
  std::optional<QString> setting(const char* key) { return db->getSetting(QString::fromLatin1(key)).result(); }

 private:
  static std::vector<Override> overrides(CurrencyWorld* world) {
    return {
        Override::of(fxClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                          QStringLiteral("fxClockProvider"), [world](Ref&) -> std::shared_ptr<Clock> {
                                            return world->clock;
                                          })),
        Override::of(fxFetcherProvider,
                     ComputedProvider<FxFetcher>(QStringLiteral("fxFetcherProvider"),
                                                 [world](Ref&) -> FxFetcher {
                                                   return [world](const QString&, const QStringList&) {
                                                     auto promise = std::make_shared<
                                                         QPromise<std::optional<FrankfurterResult>>>();
                                                     promise->start();
                                                     world->calls.push_back(promise);
                                                     return promise->future();
                                                   };
                                                 })),
        Override::of(secretStoreProvider,
                     ComputedProvider<std::shared_ptr<SecretStore>>(
                         QStringLiteral("secretStoreProvider"),
                         [world](Ref&) -> std::shared_ptr<SecretStore> { return world->keychain; })),
    };
  }

  StateSubscription keepUpdater_;
};

}  // namespace pv::testsupport
