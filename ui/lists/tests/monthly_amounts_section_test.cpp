#include "ui/lists/categories/monthly_amounts_section.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/calendar_day.h"
#include "database/access/money/budgets_and_goals.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/categories/monthly_amount_dialog.h"
#include "ui/lists/tests/lists_fixture.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class MonthlyAmountsSectionTest : public testsupport::ListsFixture {
 protected:
  MonthlyAmountsSectionTest() {
    exec("INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, 'Food', '-300', 'c1', 1)");
    showDocument();
  }

  void monthAmount(qint64 id, QDate month, const char* limit) {
    exec(QStringLiteral("INSERT INTO budget_limit_history (id, category_id, month, \"limit\", uid, updated_at) "
                        "VALUES (%1, 1, %2, '%3', 'h%1', 1)")
             .arg(id)
             .arg(storedSecondsOfCalendarDay(month))
             .arg(QString::fromLatin1(limit)));
  }

  std::unique_ptr<MonthlyAmountsSection> open() {
    auto section = std::make_unique<MonthlyAmountsSection>(container, 1, [this] { return expense; });
    section->resize(420, 320);
    section->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(section.get()));
    EXPECT_TRUE(spinUntil([&] { return section->rows().has_value(); }));
    return section;
  }

  // "month limit" of the category's live rows, newest first.
  QStringList stored() {
    QStringList out;
    for (const BudgetLimitHistoryData& row : budgetMonthRecordsOf(*db, 1).result()) {
      out << row.month.toString(Qt::ISODate) + u' ' + row.limit.toString();
    }
    return out;
  }
  static QStringList shown(const MonthlyAmountsSection& section) {
    QStringList out;
    for (const BudgetLimitHistoryData& row : section.rows().value_or(std::vector<BudgetLimitHistoryData>{})) {
      const QString id = QString::number(row.id);
      out << find<QLabel>(section, QStringLiteral("monthly-month-") + id)->text() + u' ' +
                 find<QLabel>(section, QStringLiteral("monthly-amount-") + id)->text();
    }
    return out;
  }

  // Opens the dialog with `button`, types the amount and saves; true once
  // the section has read its rows again.
  bool saveThrough(MonthlyAmountsSection& section, QWidget* button, const char* amount) {
    click(button);
    MonthlyAmountDialog* dialog = section.openDialog();
    if (dialog == nullptr) return false;
    auto* field = find<QLineEdit>(*dialog, "monthly-amount");
    field->selectAll();
    field->del();
    QTest::keyClicks(field, QString::fromLatin1(amount));
    const auto before = section.rows();
    click(find<QPushButton>(*dialog, "monthly-save"));
    return section.openDialog() == nullptr && spinUntil([&] { return section.rows() != before; });
  }

  bool expense = true;
};

TEST_F(MonthlyAmountsSectionTest, AddsReplacesRemovesAndUndoesMonthsAtOnce) {
  const std::unique_ptr<MonthlyAmountsSection> section = open();
  ASSERT_NE(find<QLabel>(*section, "monthly-none"), nullptr);
  EXPECT_EQ(find<QLabel>(*section, "monthly-none")->text(), "No monthly amounts.");

  // An empty amount for a month without a row stores nothing.
  click(find<QPushButton>(*section, "monthly-add"));
  ASSERT_NE(section->openDialog(), nullptr);
  click(find<QPushButton>(*section->openDialog(), "monthly-save"));
  EXPECT_EQ(section->openDialog(), nullptr);
  EXPECT_TRUE(spinUntil([&] { return stored().isEmpty() && section->openDialog() == nullptr; }));

  // With "Expense" chosen, 200 is stored as -200 for this month.
  ASSERT_TRUE(saveThrough(*section, find<QPushButton>(*section, "monthly-add"), "200"));
  EXPECT_EQ(stored(), QStringList{"2025-03-01 -200"});
  EXPECT_EQ(shown(*section), QStringList{"March 2025 -$200.00"});

  // Adding the same month again shows the note; saving leaves one row.
  click(find<QPushButton>(*section, "monthly-add"));
  MonthlyAmountDialog* dialog = section->openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(find<QLabel>(*dialog, "monthly-replaces")->isVisibleTo(dialog));
  find<QComboBox>(*dialog, "monthly-month")->setCurrentIndex(3);
  EXPECT_FALSE(find<QLabel>(*dialog, "monthly-replaces")->isVisibleTo(dialog)) << "follows the choice";
  find<QComboBox>(*dialog, "monthly-month")->setCurrentIndex(2);
  EXPECT_TRUE(find<QLabel>(*dialog, "monthly-replaces")->isVisibleTo(dialog));
  testsupport::saveScreenshot(*dialog, QStringLiteral("monthly_amount_dialog_replaces"));
  QTest::keyClicks(find<QLineEdit>(*dialog, "monthly-amount"), QStringLiteral("40+10"));
  const auto before = section->rows();
  click(find<QPushButton>(*dialog, "monthly-save"));
  ASSERT_TRUE(spinUntil([&] { return section->rows() != before; }));
  EXPECT_EQ(stored(), QStringList{"2025-03-01 -50"});
  EXPECT_EQ(section->removedRow(), std::nullopt);

  // Editing the row and clearing its amount removes it, offering Undo.
  const qint64 id = section->rows()->front().id;
  ASSERT_TRUE(saveThrough(*section, find<QWidget>(*section, QStringLiteral("monthly-edit-%1").arg(id)), ""));
  EXPECT_TRUE(stored().isEmpty());
  ASSERT_NE(find<QWidget>(*section, "monthly-removed"), nullptr);
  EXPECT_TRUE(find<QWidget>(*section, "monthly-removed")->isVisibleTo(section.get()));
  testsupport::saveScreenshot(*section, QStringLiteral("monthly_amounts_removed"));
  click(find<QPushButton>(*section, "monthly-undo"));
  ASSERT_TRUE(spinUntil([&] { return !section->removedRow() && section->rows() && !section->rows()->empty(); }));
  EXPECT_EQ(stored(), QStringList{"2025-03-01 -50"});
  EXPECT_FALSE(find<QWidget>(*section, "monthly-removed")->isVisibleTo(section.get()));

  // Remove through the row's button, then Undo again.
  click(find<QWidget>(*section, QStringLiteral("monthly-remove-%1").arg(section->rows()->front().id)));
  ASSERT_TRUE(spinUntil([&] { return section->removedRow().has_value() && section->rows()->empty(); }));
  EXPECT_TRUE(stored().isEmpty());
  click(find<QPushButton>(*section, "monthly-undo"));
  ASSERT_TRUE(spinUntil([&] { return stored() == QStringList{"2025-03-01 -50"}; }));
}

TEST_F(MonthlyAmountsSectionTest, EditingOpensOnTheRowAndKeepsItsSign) {
  monthAmount(7, QDate(2025, 1, 1), "100");  // an income amount
  monthAmount(8, QDate(2025, 2, 1), "-30");
  const std::unique_ptr<MonthlyAmountsSection> section = open();
  EXPECT_EQ(shown(*section), (QStringList{"February 2025 -$30.00", "January 2025 $100.00"}));
  testsupport::saveScreenshot(*section, QStringLiteral("monthly_amounts_section"));

  // The edit dialog opens on the row with its month fixed and its magnitude.
  click(find<QWidget>(*section, "monthly-edit-7"));
  MonthlyAmountDialog* dialog = section->openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(find<QComboBox>(*dialog, "monthly-month")->isEnabled());
  EXPECT_EQ(find<QComboBox>(*dialog, "monthly-month")->currentText(), QLocale().standaloneMonthName(1));
  EXPECT_EQ(find<QLineEdit>(*dialog, "monthly-amount")->text(), "100");
  EXPECT_FALSE(find<QLabel>(*dialog, "monthly-replaces")->isVisibleTo(dialog)) << "never when editing";
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] { return section->openDialog() == nullptr; }));

  ASSERT_TRUE(saveThrough(*section, find<QWidget>(*section, "monthly-edit-7"), "120"));
  EXPECT_EQ(stored(), (QStringList{"2025-02-01 -30", "2025-01-01 120"})) << "expense chosen, income row";
}

TEST_F(MonthlyAmountsSectionTest, AnInvalidAmountShowsItsMessageAndSaveStays) {
  const std::unique_ptr<MonthlyAmountsSection> section = open();
  click(find<QPushButton>(*section, "monthly-add"));
  MonthlyAmountDialog* dialog = section->openDialog();
  ASSERT_NE(dialog, nullptr);
  auto* field = find<QLineEdit>(*dialog, "monthly-amount");
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {{"12.345", "Budget amount allows at most 2 decimal places."},
               {"-5", "Budget amount must not be negative."},
               {"3*", "Budget amount must be a valid number."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    field->setText(QString::fromLatin1(c.typed));
    click(find<QPushButton>(*dialog, "monthly-save"));
    EXPECT_EQ(section->openDialog(), dialog) << "Save stays in the dialog";
    EXPECT_EQ(find<QLabel>(*dialog, "monthly-amount-error")->text(), QString::fromLatin1(c.message));
  }
  testsupport::saveScreenshot(*dialog, QStringLiteral("monthly_amount_dialog_invalid"));
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(MonthlyAmountsSectionTest, AWriteEndingAfterTheSectionIsGoneStillLands) {
  std::unique_ptr<MonthlyAmountsSection> section = open();
  click(find<QPushButton>(*section, "monthly-add"));
  MonthlyAmountDialog* dialog = section->openDialog();
  ASSERT_NE(dialog, nullptr);
  find<QLineEdit>(*dialog, "monthly-amount")->setText(QStringLiteral("75"));
  click(find<QPushButton>(*dialog, "monthly-save"));
  section.reset();  // the category dialog closed, by Cancel or otherwise
  EXPECT_TRUE(spinUntil([&] { return stored() == QStringList{"2025-03-01 -75"}; }));
}

}  // namespace
}  // namespace pv
