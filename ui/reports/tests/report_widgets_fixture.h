// Shared set-up of the Reports controls' tests: a temporary document with a
// few accounts, categories, payees and tags, a state container on a fake
// home clock, the application's theme, and helpers that answer the next
// modal dialog.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv::testsupport {

// The application's light theme, which the reports' screen tests show.
inline AppTheme reportsLightTheme() {
  return AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false);
}

// Runs `answer` on the next modal dialog once it is up.
inline void whenModal(std::function<void(QWidget&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    auto tries = std::make_shared<int>(0);
    auto again = std::make_shared<std::function<void()>>();
    *again = [answer, tries, again] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr && ++*tries < 200) {
        QTimer::singleShot(10, *again);
        return;
      }
      ASSERT_NE(modal, nullptr);
      answer(*modal);
    };
    (*again)();
  });
}

template <class W>
W* child(const QWidget& parent, const char* name) {
  return parent.findChild<W*>(QString::fromLatin1(name));
}

inline void click(const QWidget& parent, const char* name) {
  auto* button = child<QPushButton>(parent, name);
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

class ReportWidgetsTest : public ::testing::Test {
 protected:
  ReportWidgetsTest() {
    ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, is_closed, updated_at) VALUES "
         "(1, 'Savings', 'a1', 1, 0, 1), (2, 'checking', 'a2', 1, 0, 1), (3, 'Old card', 'a3', 1, 1, 1)");
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (1, 'Home', 'c1', 1), (2, 'Home:Rent', 'c2', 1), "
         "(3, 'Home:Water', 'c3', 1), (4, 'Home:Power', 'c4', 1), (5, 'Car:Fuel', 'c5', 1)");
    exec("INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES (1, 'Baker', 1, 'e1', 1), "
         "(2, 'Gone Ltd', 0, 'e2', 1), (3, 'Acme', 1, 'e3', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at, deleted_at) VALUES (1, 'work', 't1', 1, NULL), "
         "(2, 'Trip', 't2', 1, NULL), (3, 'old', 't3', 1, 5)");
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("reports.pvdb")});
  }

  void exec(const char* sql) {
    const QString text = QString::fromLatin1(sql);
    db->run<void>([text](Connection& c) { c.prepare(text).run(); }).waitForFinished();
  }

  // The rows the document holds, as the reports page hands them on.
  template <class Row>
  std::vector<Row> rowsOf(const StreamProvider<std::vector<Row>>& provider) {
    StateSubscription keep = container.listen(provider, [](const auto*, const auto&) {});
    EXPECT_TRUE(spinUntil([&] { return container.read(provider).hasData(); }));
    return container.read(provider).value();
  }

  QString shortDate(const QDate& day) { return container.read(loftdeskDateFormatProvider).shortDate(day); }

  ScopedAppTheme themed{reportsLightTheme()};
  TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("reports.pvdb");
  // 2025-03-09 at noon UTC.
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 9), QTime(12, 0), QTimeZone::utc()));
  StateContainer container{{Override::of(homeClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                                                QStringLiteral("homeClockProvider"),
                                                                [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; }))}};
};

}  // namespace pv::testsupport
