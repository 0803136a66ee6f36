// The document's names on the home page and the goals page, read back as
// they are painted: a name that looks like markup is painted as written, a
// long one is cut with an ellipsis and leaves the row's figures and buttons
// in view.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "app/state/state_container.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/home/goals/goals_page.h"
#include "ui/home/page/dashboard_page.h"
#include "ui/home/tests/goals_test_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::paintedTexts;
using testsupport::paintsMarkupRead;
using testsupport::paintsWhole;
using testsupport::spinUntil;

const QString& kMarkup = testsupport::kMarkupName;
// No blank to break it at: only an ellipsis keeps it in its row.
const QString kLong = QString(200, u'W');

bool paintsCut(QWidget& widget) {
  for (const QString& run : paintedTexts(widget)) {
    if (run.startsWith(u"WWW"_s) && run.endsWith(u'\u2026') && run.size() < kLong.size()) return true;
  }
  return false;
}

// Whether `inner` is shown and lies across wholly inside `outer`.
bool across(const QWidget* inner, const QWidget* outer) {
  if (inner == nullptr || outer == nullptr || !inner->isVisible() || inner->width() <= 0) return false;
  const int left = inner->mapTo(outer, QPoint(0, 0)).x();
  return left >= 0 && left + inner->width() <= outer->width();
}

// The payee, category (with a budget), account and goal all take one name;
// a transaction this month names the payee and the category.
class HomeNamesTest : public testsupport::GoalsDocument {
 protected:
  void seed(const QString& name) {
    const QString quoted = u"'"_s + QString(name).replace(u"'"_s, u"''"_s) + u"'"_s;
    exec(u"UPDATE accounts SET name = %1 WHERE id = 1"_s.arg(quoted));
    exec(u"INSERT INTO payees (id, name, uid, updated_at) VALUES (1, %1, 'y1', 1)"_s.arg(quoted));
    exec(u"INSERT INTO categories (id, portfolio_id, name, budget_limit, uid, updated_at) VALUES "
         u"(1, 1, %1, '-100', 'c1', 1)"_s.arg(quoted));
    exec(u"INSERT INTO transactions (id, account_id, date, type, state, amount, payee_id, category_id, updated_at) "
         u"VALUES (1, 1, %1, %2, %3, '30', 1, 1, 1)"_s.arg(testsupport::storedDay("2026-03-04"))
             .arg(code(TransactionType::withdrawal))
             .arg(code(TransactionState::uncleared)));
    exec(u"INSERT INTO goals (id, portfolio_id, name, type, linked_account_id, target_amount, uid, updated_at) "
         u"VALUES (1, 1, %1, %2, 1, '1000', 'g1', 1)"_s.arg(quoted)
             .arg(code(GoalType::savings)));
    openDocument(container);
  }
  void showHome() {
    window = std::make_unique<QWidget>();
    window->resize(900, 1400);
    page = new DashboardPage(container, window.get());
    page->setGeometry(0, 0, 900, 1400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void showGoals() {
    window = std::make_unique<QWidget>();
    window->resize(640, 760);
    page = showGoalsPage(container, window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    return page->findChild<W*>(name);
  }
  bool shows(const QString& name) {
    QWidget* found = find(name);
    return found != nullptr && found->isVisibleTo(page);
  }

  // Each place that names one of them, and what must stay in view beside
  // the name: the row, and its figure or button.
  struct Place {
    const char* what;
    bool home;  // else the goals page
    QString row, beside;
  };
  static std::vector<Place> places() {
    return {
        {"recent transaction", true, u"home-recent-row-0"_s, u"home-recent-row-0-amount"_s},
        {"goal on the home page", true, u"home-goal-1"_s, u"home-goal-1-percent"_s},
        {"budget goal", true, u"home-budget-0"_s, u"home-budget-0-amounts"_s},
        {"account on the home page", true, u"home-account-1"_s, u"home-account-1"_s},
        {"goal tile", false, u"goal-1"_s, u"goal-1-menu"_s},
    };
  }
  void open(bool home) {
    if (home) {
      showHome();
    } else {
      showGoals();
    }
  }

  StateContainer container{pinned()};
  std::unique_ptr<QWidget> window;
  QWidget* page = nullptr;
};

TEST_F(HomeNamesTest, AMarkupNameIsPaintedAsWrittenOnTheHomeAndGoalsPages) {
  seed(kMarkup);
  for (const Place& place : places()) {
    SCOPED_TRACE(place.what);
    open(place.home);
    // The cards are built again as the figures arrive: each look finds the
    // row anew.
    EXPECT_TRUE(spinUntil([&] { return shows(place.row) && paintsWhole(*find(place.row), kMarkup); }));
    ASSERT_TRUE(shows(place.row));
    QWidget& row = *find(place.row);
    EXPECT_TRUE(paintsWhole(row, kMarkup)) << testsupport::paintedRuns(row);
    EXPECT_FALSE(paintsMarkupRead(row)) << testsupport::paintedRuns(row);
    testsupport::saveScreenshot(row, u"markup_name_"_s + place.row);
  }
}

TEST_F(HomeNamesTest, ALongNameIsCutAndWhatStandsBesideItStaysInItsRow) {
  seed(kLong);
  for (const Place& place : places()) {
    SCOPED_TRACE(place.what);
    open(place.home);
    EXPECT_TRUE(spinUntil([&] { return shows(place.row) && paintsCut(*find(place.row)); }));
    ASSERT_TRUE(shows(place.row));
    QWidget& row = *find(place.row);
    EXPECT_TRUE(paintsCut(row)) << testsupport::paintedRuns(row);
    if (place.beside != place.row) {
      EXPECT_TRUE(across(find(place.beside), &row));
    }
    EXPECT_TRUE(across(&row, window.get()));
    testsupport::saveScreenshot(row, u"long_name_"_s + place.row);
  }
}

}  // namespace
}  // namespace pv
