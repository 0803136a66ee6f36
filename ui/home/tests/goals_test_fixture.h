// A small document for the goals screens: two portfolios, four accounts of
// the first (checking, a card, a brokerage with 500 of holdings) and one of
// the second, a fixed "now" and a fixed holdings value.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>

#include <map>
#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "investments/state/investment_state.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"

namespace pv::testsupport {

inline const QDateTime kGoalsNow(QDate(2026, 3, 15), QTime(12, 0));

// The application's light theme as the shell applies it, on the whole
// application; the look before is put back after.
struct ThemedApplication {
  AppTheme look = AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
  ScopedAppTheme themed{look};
};

class GoalsDocument : public ::testing::Test {
 protected:
  GoalsDocument() {
    ensureApplication();
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES "
                        "(1, 'Main', 'p1', 1), (2, 'Other', 'p2', 1)"));
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES "
                        "(1, 'Checking', 'a1', 1, %1, 0, '250', 0, 1), (2, 'Card', 'a2', 1, %2, 1, '-250', 0, 1), "
                        "(3, 'Brokerage', 'a3', 1, %3, 2, '-100', 0, 1), (4, 'Elsewhere', 'a4', 2, %1, 0, '5000', 0, 1)")
             .arg(code(AccountType::checking))
             .arg(code(AccountType::credit))
             .arg(code(AccountType::investment)));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void goal(qint64 id, const char* name, GoalType type, qint64 account, const char* target,
            const char* day = nullptr) {
    exec(QStringLiteral("INSERT INTO goals (id, portfolio_id, name, type, linked_account_id, target_amount, "
                        "target_date, uid, updated_at) VALUES (%1, 1, '%2', %3, %4, '%5', %6, 'g%1', 1)")
             .arg(id)
             .arg(QString::fromLatin1(name))
             .arg(code(type))
             .arg(account)
             .arg(QString::fromLatin1(target))
             .arg(day == nullptr ? QStringLiteral("NULL") : QString::number(storedDay(day))));
  }

  // The clock at kGoalsNow and the brokerage's holdings at 500.
  static std::vector<Override> pinned() {
    return {Override::of(homeClockProvider,
                         ComputedProvider<std::shared_ptr<Clock>>(
                             QStringLiteral("homeClockProvider"),
                             [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<FakeClock>(kGoalsNow); })),
            Override::of(accountHoldingsValueProvider,
                         ComputedProvider<std::map<qint64, Decimal>>(
                             QStringLiteral("accountHoldingsValueProvider"), [](Ref&) -> std::map<qint64, Decimal> {
                               return {{3, Decimal(500)}};
                             }))};
  }

  void openDocument(StateContainer& container) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("goals.pvdb")});
  }
  ThemedApplication themed_;
  const AppTheme& look = themed_.look;
  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("goals.pvdb");
};

}  // namespace pv::testsupport
