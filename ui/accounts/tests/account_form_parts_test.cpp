#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/world_currencies.h"
#include "database/engine/result_row.h"
#include "database/tables/currencies_table.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/accounts/form/manage_groups_dialog.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

Currency currency(const char* code, const char* name) {
  Currency c;
  c.code = QString::fromLatin1(code);
  c.name = QString::fromLatin1(name);
  return c;
}

TEST(CurrencyPickerEntries, TheWorldTableThenEachOtherDocumentCodeOnce) {
  const std::size_t world = worldCurrencies().size();
  EXPECT_EQ(CurrencyPickerField::entriesFor({}).size(), world);
  EXPECT_EQ(CurrencyPickerField::entriesFor({}).front().label, worldCurrencies().front().code + QStringLiteral(" \u2014 ") +
                                                                  worldCurrencies().front().name);
  const std::vector<Currency> document{currency("USD", "Mine"), currency("XQQ", "  "), currency("ZZZ", "Zed"),
                                       currency("ZZZ", "Second")};
  const std::vector<CurrencyPickerEntry> entries = CurrencyPickerField::entriesFor(document);
  ASSERT_EQ(entries.size(), world + 2);
  EXPECT_EQ(entries[world], (CurrencyPickerEntry{QStringLiteral("XQQ"), QStringLiteral("XQQ")}));
  EXPECT_EQ(entries[world + 1], (CurrencyPickerEntry{QStringLiteral("ZZZ"), QStringLiteral("ZZZ \u2014 Zed")}));
}

TEST(CurrencyPickerEntries, TheFieldShowsItsChoiceAndCallsBackOnlyOnAChoice) {
  testsupport::ensureApplication();
  QStringList heard;
  CurrencyPickerField field(CurrencyPickerInputs{QStringLiteral("EUR"), [&](const QString& c) { heard << c; }, {},
                                                 std::nullopt, QStringLiteral("Same as the account"),
                                                 QStringLiteral("A note")});
  EXPECT_EQ(field.objectName(), QStringLiteral("currency-picker-EUR"));
  EXPECT_EQ(field.box().currentData().toString(), QStringLiteral("EUR"));
  EXPECT_EQ(field.entries().front().code, QString()) << "the empty entry first";
  EXPECT_TRUE(heard.isEmpty());
  const int usd = field.box().findData(QStringLiteral("USD"));
  field.box().setCurrentIndex(usd);
  emit field.box().activated(usd);
  EXPECT_EQ(heard, QStringList{QStringLiteral("USD")});
}

class ManageGroupsTest : public AccountsScreensTest {
 protected:
  QString names() {
    return db
        ->run<QString>([](Connection& c) {
          Statement statement =
              c.prepare(QStringLiteral("SELECT name FROM account_groups WHERE deleted_at IS NULL ORDER BY id"));
          QStringList cells;
          while (statement.step()) cells << statement.row().text(0);
          return cells.join(QLatin1Char(','));
        })
        .result();
  }
};

TEST_F(ManageGroupsTest, AddingPicksTheNewGroupAndRowsRenameDeleteAndPick) {
  addAccounts();
  exec(QStringLiteral("INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
                      "(10, 1, 'Daily', 0, 'g10', 1)"));
  exec(QStringLiteral("UPDATE accounts SET group_id = 10 WHERE id = 1"));
  openDocument();
  std::vector<qint64> picked;
  auto* dialog = new ManageGroupsDialog(container, [&](qint64 id) { picked.push_back(id); });
  dialog->open();
  QPointer<QDialog> alive = dialog;
  ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QPushButton*>(QStringLiteral("manage-group-10")) != nullptr; }));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("manage-groups-new-name"));
  auto* add = dialog->findChild<QToolButton*>(QStringLiteral("manage-groups-add"));
  QTest::keyClicks(field, QStringLiteral("   "));
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(names(), QStringLiteral("Daily")) << "blank adds nothing";
  field->setText(QStringLiteral(" Trips "));
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return picked.size() == 1; }));
  EXPECT_EQ(names(), QStringLiteral("Daily,Trips"));
  EXPECT_TRUE(field->text().isEmpty());
  ASSERT_FALSE(alive.isNull());
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
  const qint64 trips = picked.front();
  ASSERT_TRUE(spinUntil([&] {
    return dialog->findChild<QPushButton*>(QStringLiteral("manage-group-%1").arg(trips)) != nullptr;
  }));
  testsupport::saveScreenshot(*dialog, QStringLiteral("accounts_manage_groups"));

  QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("manage-group-rename-%1").arg(trips)),
                    Qt::LeftButton);
  QDialog* rename = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QStringLiteral("group-name-dialog") && top->isVisible()) {
        rename = static_cast<QDialog*>(top);
      }
    }
    return rename != nullptr;
  }));
  auto* renameField = rename->findChild<QLineEdit*>(QStringLiteral("group-name-field"));
  EXPECT_EQ(renameField->text(), QStringLiteral("Trips"));
  renameField->setText(QStringLiteral("Holidays"));
  QTest::mouseClick(rename->findChild<QPushButton*>(QStringLiteral("group-name-action")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return names() == QStringLiteral("Daily,Holidays"); }));

  QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("manage-group-delete-10")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return names() == QStringLiteral("Holidays"); }));
  const QString ungrouped = db->run<QString>([](Connection& c) {
                                Statement s = c.prepare(QStringLiteral("SELECT group_id FROM accounts WHERE id = 1"));
                                return s.step() && s.row().isNull(0) ? QStringLiteral("none") : QStringLiteral("some");
                              })
                                .result();
  EXPECT_EQ(ungrouped, QStringLiteral("none"));

  ASSERT_TRUE(spinUntil([&] {
    return dialog->findChild<QPushButton*>(QStringLiteral("manage-group-10")) == nullptr &&
           dialog->findChild<QPushButton*>(QStringLiteral("manage-group-%1").arg(trips)) != nullptr;
  }));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("manage-group-%1").arg(trips)), Qt::LeftButton);
  EXPECT_EQ(picked, (std::vector<qint64>{trips, trips}));
  ASSERT_TRUE(spinUntil([&] { return alive == nullptr; })) << "a pick closes the dialog";
}

}  // namespace
}  // namespace pv
