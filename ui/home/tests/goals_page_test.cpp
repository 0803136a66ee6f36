#include "app/state/state_container.h"
#include "ui/home/goals/goals_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <future>
#include <memory>
#include <optional>
#include <string_view>

#include "database/engine/result_row.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/foundation/tests/symbol_texts.h"
#include "ui/home/goals/goal_form_dialog.h"
#include "ui/home/goals/progress_strip.h"
#include "ui/home/tests/goals_test_fixture.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class GoalsPageTest : public testsupport::GoalsDocument {
 protected:
  GoalsPageTest() { openDocument(container); }

  void show() {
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
  QString text(const QString& name) {
    auto* label = find<QLabel>(name);
    return label == nullptr ? QStringLiteral("<none>") : label->text();
  }
  GoalFormDialog* dialog() {
    for (GoalFormDialog* each : page->findChildren<GoalFormDialog*>()) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }
  template <class W = QWidget>
  W* field(const char* name) {
    return dialog()->findChild<W*>(QString::fromLatin1(name));
  }
  QString dialogText(const char* name) {
    auto* label = field<QLabel>(name);
    return label != nullptr && label->isVisibleTo(dialog()) ? label->text() : QString();
  }
  // Answers the date picker that "Pick date" opens from a timer, since the
  // picker runs its own loop; gives the day it opened on.
  QDate pickThroughPicker(const QDate& day) {
    auto* watch = new QTimer(dialog());
    auto opened = std::make_shared<QDate>();
    auto done = std::make_shared<bool>(false);
    auto tries = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, day, opened, done, tries] {
      auto* picker = dynamic_cast<LoftdeskDatePicker*>(QApplication::activeModalWidget());
      if (picker == nullptr && ++*tries < 500) return;
      watch->stop();
      watch->deleteLater();
      *done = true;
      ASSERT_NE(picker, nullptr);
      *opened = picker->calendar().selectedDate();
      picker->calendar().setSelectedDate(day);
      QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("date-picker-ok")), Qt::LeftButton);
    });
    watch->start(10);
    QTest::mouseClick(field<QPushButton>("goal-pick-date"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([done] { return *done; }));
    return *opened;
  }
  void menu(qint64 id, const char* action) {
    auto* item = find<QAction>(QStringLiteral("goal-%1-%2").arg(id).arg(QString::fromLatin1(action)));
    ASSERT_NE(item, nullptr);
    item->trigger();
  }
  qint64 scalar(const QString& sql) {
    return db
        ->run<qint64>([sql](Connection& c) {
          Statement statement = c.prepare(sql);
          return statement.step() ? statement.row().integer(0) : qint64{-1};
        })
        .result();
  }

  StateContainer container{pinned()};
  std::unique_ptr<QWidget> window;
  GoalsPage* page = nullptr;
};

TEST_F(GoalsPageTest, TilesShowProgressStatusAndAMissingAccountOfBothKinds) {
  goal(1, "Emergency fund", GoalType::savings, 1, "1000", "2026-12-31");
  goal(2, "Pay the card", GoalType::debtPayoff, 2, "1000");
  goal(3, "Invested", GoalType::savings, 3, "1000");      // -100 cash and 500 of holdings
  goal(4, "Margin", GoalType::debtPayoff, 3, "1000");     // the cash alone
  goal(5, "Old loan", GoalType::debtPayoff, 4, "1000");   // another portfolio's account
  goal(6, "Lost savings", GoalType::savings, 4, "1000");
  goal(7, "Due today", GoalType::savings, 1, "500", "2026-03-15");
  goal(8, "Reached late", GoalType::savings, 1, "200", "2026-01-01");
  show();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("goal-8")); }));
  EXPECT_EQ(text(QStringLiteral("goals-title")), QStringLiteral("Goals"));
  QStringList symbols = testsupport::symbolTexts(*page);
  EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();

  struct Case {
    qint64 id;
    const char* line;
    const char* progress;
    double fraction;
  };
  const Case cases[] = {
      {1, "Savings · Checking", "25% · by Dec 31, 2026", 0.25},
      {2, "Debt payoff · Card", "75%", 0.75},
      {3, "Savings · Brokerage", "40%", 0.4},
      {4, "Debt payoff · Brokerage", "90%", 0.9},
      {5, "Debt payoff · —", "100% · Achieved", 1},
      {6, "Savings · —", "0%", 0},
      {7, "Savings · Checking", "50% · Behind schedule · by Mar 15, 2026", 0.5},
      {8, "Savings · Checking", "100% · Achieved · by Jan 1, 2026", 1},
  };
  // Goals may show before the accounts and transactions, which count as
  // empty until they arrive: wait for the tiles to settle.
  const auto settled = [&] {
    for (const Case& c : cases) {
      const QString name = QStringLiteral("goal-%1").arg(c.id);
      if (text(name + QStringLiteral("-line")) != QString::fromUtf8(c.line) ||
          text(name + QStringLiteral("-progress")) != QString::fromUtf8(c.progress)) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(spinUntil(settled));
  const QColor green(0x4C, 0xAF, 0x50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QString name = QStringLiteral("goal-%1").arg(c.id);
    EXPECT_EQ(text(name + QStringLiteral("-line")), QString::fromUtf8(c.line));
    EXPECT_EQ(text(name + QStringLiteral("-progress")), QString::fromUtf8(c.progress));
    auto* bar = find<ProgressStrip>(name + QStringLiteral("-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->fraction(), c.fraction);
  }
  EXPECT_EQ(find<ProgressStrip>(QStringLiteral("goal-5-bar"))->fill(), green);
  EXPECT_EQ(find<ProgressStrip>(QStringLiteral("goal-7-bar"))->fill(), look.scheme.error);
  EXPECT_EQ(find<ProgressStrip>(QStringLiteral("goal-1-bar"))->fill(), look.scheme.primary);
  // Newest first.
  EXPECT_LT(find(QStringLiteral("goal-8"))->y(), find(QStringLiteral("goal-1"))->y());
  testsupport::saveScreenshot(*window, QStringLiteral("goals_page"));
}

TEST_F(GoalsPageTest, AddEditAndDeleteFromTheTileMenu) {
  show();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("goals-empty")); }));
  EXPECT_EQ(text(QStringLiteral("goals-empty-title")), QStringLiteral("No goals yet"));
  EXPECT_TRUE(shows(QStringLiteral("goals-empty-icon")));
  const QStringList symbols = testsupport::symbolTexts(*page);
  EXPECT_TRUE(symbols.isEmpty()) << symbols.join(u'\n').toStdString();
  testsupport::saveScreenshot(*window, QStringLiteral("goals_empty"));

  QTest::mouseClick(find<QPushButton>(QStringLiteral("goals-add")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Add goal"));
  EXPECT_EQ(field<QPushButton>("goal-save")->text(), QStringLiteral("Add"));
  EXPECT_EQ(dialogText("goal-amount-label"), QStringLiteral("Target amount (saving toward)"));
  QTest::keyClicks(field<QLineEdit>("goal-name"), QStringLiteral("  New car "));
  auto* type = field<QComboBox>("goal-type");
  EXPECT_TRUE(type->isEnabled());
  type->setCurrentIndex(1);
  EXPECT_EQ(type->currentText(), QStringLiteral("Debt payoff"));
  EXPECT_EQ(dialogText("goal-amount-label"), QStringLiteral("Starting balance owed"));
  auto* account = field<QComboBox>("goal-account");
  // The active portfolio's, in their order, once they have loaded.
  ASSERT_TRUE(spinUntil([&] { return account->count() == 3; })) << account->count();
  EXPECT_EQ(account->itemText(0), QStringLiteral("Checking"));
  account->setCurrentIndex(1);
  // No minus sign gets in.
  QTest::keyClicks(field<QLineEdit>("goal-amount"), QStringLiteral("-1500"));
  EXPECT_EQ(field<QLineEdit>("goal-amount")->text(), QStringLiteral("1500"));
  EXPECT_EQ(dialogText("goal-date"), QStringLiteral("No target date"));
  EXPECT_FALSE(field("goal-clear-date")->isVisibleTo(dialog()));
  // The picker opens on today when there is no date.
  EXPECT_EQ(pickThroughPicker(QDate(2027, 1, 1)), QDate(2026, 3, 15));
  EXPECT_EQ(dialogText("goal-date"), QStringLiteral("Target: Jan 1, 2027"));
  EXPECT_TRUE(field("goal-clear-date")->isVisibleTo(dialog()));
  testsupport::saveScreenshot(*dialog(), QStringLiteral("goal_dialog_add"));
  QTest::mouseClick(field<QPushButton>("goal-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog() == nullptr && shows(QStringLiteral("goal-1")); }));
  EXPECT_EQ(text(QStringLiteral("goal-1-name")), QStringLiteral("New car"));
  EXPECT_EQ(text(QStringLiteral("goal-1-line")), QStringLiteral("Debt payoff · Card"));
  EXPECT_EQ(text(QStringLiteral("goal-1-progress")), QStringLiteral("83% · by Jan 1, 2027"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goals WHERE id = 1 AND portfolio_id = 1 AND type = 2 AND "
                                  "linked_account_id = 2 AND target_amount = '1500' AND name = 'New car' AND "
                                  "target_date = %1")
                       .arg(testsupport::storedDay("2027-01-01"))),
            1);

  // Editing: the kind is fixed and the date can be cleared.
  menu(1, "edit");
  ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Edit goal"));
  EXPECT_EQ(field<QPushButton>("goal-save")->text(), QStringLiteral("Save"));
  EXPECT_FALSE(field("goal-type")->isEnabled());
  EXPECT_EQ(field<QComboBox>("goal-type")->currentText(), QStringLiteral("Debt payoff"));
  EXPECT_EQ(field<QComboBox>("goal-account")->currentText(), QStringLiteral("Card"));
  EXPECT_EQ(field<QLineEdit>("goal-amount")->text(), QStringLiteral("1500"));
  EXPECT_EQ(dialogText("goal-date"), QStringLiteral("Target: Jan 1, 2027"));
  // Picking the stored day again keeps the stored moment.
  const std::optional<QDateTime> stored = dialog()->targetDate();
  EXPECT_EQ(pickThroughPicker(QDate(2027, 1, 1)), QDate(2027, 1, 1));
  EXPECT_EQ(dialog()->targetDate(), stored);
  QTest::mouseClick(field<QToolButton>("goal-clear-date"), Qt::LeftButton);
  EXPECT_EQ(dialogText("goal-date"), QStringLiteral("No target date"));
  field<QLineEdit>("goal-name")->setText(QStringLiteral("Car loan"));
  QTest::mouseClick(field<QPushButton>("goal-save"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog() == nullptr && text(QStringLiteral("goal-1-name")) == "Car loan"; }));
  EXPECT_EQ(text(QStringLiteral("goal-1-progress")), QStringLiteral("83%"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goals WHERE id = 1 AND target_date IS NULL AND type = 2 "
                                  "AND portfolio_id = 1 AND uid IS NOT NULL")),
            1);

  // Deleting asks nothing.
  menu(1, "delete");
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("goals-empty")); }));
  EXPECT_EQ(find(QStringLiteral("goal-1")), nullptr);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goals WHERE id = 1 AND deleted_at IS NOT NULL")), 1);

  // Back closes the page.
  QTest::mouseClick(find<QToolButton>(QStringLiteral("goals-back")), Qt::LeftButton);
  EXPECT_FALSE(page->isVisible());
}

TEST_F(GoalsPageTest, TheChecksComeInOrderAndAFailedSaveKeepsWhatWasTyped) {
  show();
  ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("goals-empty")); }));
  QTest::mouseClick(find<QPushButton>(QStringLiteral("goals-empty-add")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return field<QComboBox>("goal-account")->count() > 0; })) << "the accounts are in";
  auto* name = field<QLineEdit>("goal-name");
  auto* amount = field<QLineEdit>("goal-amount");
  auto* save = field<QPushButton>("goal-save");

  struct Case {
    const char* name;
    const char* amount;
    const char* nameError;
    const char* amountError;
    const char* error;
  };
  const Case cases[] = {
      {"", "", "Required", "Target amount is required.", ""},
      {"   ", "100", "Required", "", ""},
      {"Trip", "0", "", "Target amount must not be zero.", ""},
      {"Trip", "0.00", "", "Target amount must not be zero.", ""},
      {"Trip", "1.2.3", "", "Target amount must be a valid number.", ""},
      {"W*201", "500", "Goal name must be at most 200 characters.", "", ""},
      {"Trip", "500", "", "", "Choose an account."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.name << "' '" << c.amount << "'");
    name->setText(std::string_view(c.name) == "W*201" ? QString(201, u'W') : QString::fromLatin1(c.name));
    amount->setText(QString::fromLatin1(c.amount));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(dialogText("goal-name-error"), QString::fromLatin1(c.nameError));
    EXPECT_EQ(dialogText("goal-amount-error"), QString::fromLatin1(c.amountError));
    EXPECT_EQ(dialogText("goal-error"), QString::fromLatin1(c.error));
    EXPECT_NE(dialog(), nullptr);
  }
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goals")), 0);

  // The write fails: the words say why, and the dialog keeps what was typed.
  exec(QStringLiteral("CREATE TRIGGER no_goals BEFORE INSERT ON goals BEGIN SELECT RAISE(ABORT, 'goals are "
                      "closed'); END"));
  // The accounts fill the list once they have loaded.
  ASSERT_TRUE(spinUntil([&] { return field<QComboBox>("goal-account")->count() > 0; }));
  field<QComboBox>("goal-account")->setCurrentIndex(0);
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !dialogText("goal-error").isEmpty(); }));
  EXPECT_TRUE(dialogText("goal-error").startsWith(QStringLiteral("Could not save this goal: ")))
      << dialogText("goal-error").toStdString();
  EXPECT_TRUE(dialogText("goal-error").contains(QStringLiteral("goals are closed")));
  EXPECT_EQ(name->text(), QStringLiteral("Trip"));
  EXPECT_EQ(amount->text(), QStringLiteral("500"));
  EXPECT_EQ(field<QComboBox>("goal-account")->currentText(), QStringLiteral("Checking"));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(field<QPushButton>("goal-cancel")->isEnabled());
  EXPECT_FALSE(dialog()->saving());
  testsupport::saveScreenshot(*dialog(), QStringLiteral("goal_dialog_failed"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goals")), 0);

  // Once the write can land, the same dialog saves. While it is under way
  // (the worker held here) nothing closes the dialog.
  exec(QStringLiteral("DROP TRIGGER no_goals"));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const QFuture<void> held = db->run<void>([released](Connection&) { released.wait(); });
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(dialog()->saving());
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(field<QPushButton>("goal-cancel")->isEnabled());
  QTest::keyClick(dialog(), Qt::Key_Escape);
  EXPECT_NE(dialog(), nullptr);
  release.set_value();
  ASSERT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goals WHERE name = 'Trip' AND linked_account_id = 1")), 1);
}

}  // namespace
}  // namespace pv
