// What the list screens' tests share: a temporary document shown in a state
// container whose clock, currencies and money style are fixed, the
// application's light theme, and lookups by object name.
#pragma once

#include <QApplication>
#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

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
#include "investments/state/currency_values.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"

namespace pv::testsupport {

class ListsFixture : public ::testing::Test {
 protected:
  // `more`: overrides of the test's own, after the fixture's.
  explicit ListsFixture(std::vector<Override> more = {}) : container(withMore(std::move(more))) {
    ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
  }

  // Committed with `table` named as written, so that watches hear of it.
  void exec(const QString& sql, const char* table = "") {
    const QString written = QString::fromLatin1(table);
    db->transaction<void>([sql, written](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        if (!written.isEmpty()) tx.connection().noteWritten(written);
      }).waitForFinished();
  }
  void exec(const char* sql, const char* table = "") { exec(QString::fromUtf8(sql), table); }

  std::vector<Override> overrides() {
    CurrencyValues currencies;
    currencies.baseMoneyStyle = MoneyStyle{QStringLiteral("$"), 2, {}};
    return {Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                QStringLiteral("homeClockProvider"),
                                                [clock = clock](Ref&) -> std::shared_ptr<Clock> { return clock; })),
            Override::of(currencyValuesProvider,
                         ComputedProvider<CurrencyValues>(QStringLiteral("currencyValuesProvider"),
                                                          [currencies](Ref&) { return currencies; }))};
  }

  std::vector<Override> withMore(std::vector<Override> more) {
    std::vector<Override> all = overrides();
    for (Override& each : more) all.push_back(std::move(each));
    return all;
  }

  void showDocument() { container.controller(documentManagerProvider).setSession({db, QStringLiteral("lists.pvdb")}); }

  template <class W>
  static W* find(const QWidget& root, const QString& name) {
    return root.findChild<W*>(name);
  }
  template <class W>
  static W* find(const QWidget& root, const char* name) {
    return find<W>(root, QString::fromLatin1(name));
  }
  static void click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("lists.pvdb");
  // Midday of Wednesday 12 March 2025: that date in nearly every zone.
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC));
  StateContainer container;
};

}  // namespace pv::testsupport
