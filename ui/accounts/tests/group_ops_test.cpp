#include "ui/accounts/groups/group_ops.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/testing/fake_clock.h"
#include "database/engine/result_row.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/accounts/list/grouped_accounts_list.h"
#include "ui/accounts/page/accounts_page.h"
#include "ui/accounts/tests/accounts_test_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

class GroupOpsTest : public AccountsScreensTest {
 protected:
  void SetUp() override {
    addAccounts();
    // Two groups, both at sort order 0, so the page groups by group.
    exec(QStringLiteral("INSERT INTO account_groups (id, portfolio_id, name, sort_order, uid, updated_at) VALUES "
                        "(10, 1, 'Daily', 0, 'g10', 1), (11, 1, 'Saved', 0, 'g11', 1)"));
    exec(QStringLiteral("UPDATE accounts SET group_id = 10 WHERE id IN (1, 3)"));
    exec(QStringLiteral("UPDATE accounts SET group_id = 11 WHERE id = 2"));
    openDocument();
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(spinUntil([&] { return page.groupOps() != nullptr && menuOf(10) != nullptr; }));
  }
  QToolButton* menuOf(qint64 group) {
    return find<QToolButton>(page, QStringLiteral("accounts-group-menu-%1").arg(group));
  }
  QAction* entry(qint64 group, const char* name) {
    QToolButton* menu = menuOf(group);
    return menu != nullptr ? menu->menu()->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
  }
  QDialog* dialog(const char* name) {
    QDialog* shown = nullptr;
    spinUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QString::fromLatin1(name) && top->isVisible()) shown = static_cast<QDialog*>(top);
      }
      return shown != nullptr;
    });
    return shown;
  }
  QString column(const QString& sql) {
    return db
        ->run<QString>([sql](Connection& c) {
          Statement statement = c.prepare(sql);
          QStringList cells;
          while (statement.step()) cells << (statement.row().isNull(0) ? QStringLiteral("-") : statement.row().text(0));
          return cells.join(QLatin1Char(','));
        })
        .result();
  }

  AccountsPage page{container};
};

TEST_F(GroupOpsTest, ANewGroupLandsLastAndABlankNameCannotBeSubmitted) {
  page.groupOps()->newGroup();
  QDialog* asked = dialog("group-name-dialog");
  ASSERT_NE(asked, nullptr);
  auto* field = asked->findChild<QLineEdit*>(QStringLiteral("group-name-field"));
  auto* create = asked->findChild<QPushButton*>(QStringLiteral("group-name-action"));
  EXPECT_EQ(create->text(), QStringLiteral("Create"));
  QTest::keyClicks(field, QStringLiteral("   "));
  EXPECT_FALSE(create->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(asked->isVisible()) << "Enter does nothing while blank";
  QTest::keyClicks(field, QStringLiteral("Trips "));
  EXPECT_TRUE(create->isEnabled());
  testsupport::saveScreenshot(*asked, QStringLiteral("accounts_new_group"));
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return column(QStringLiteral("SELECT name || ':' || sort_order FROM account_groups WHERE deleted_at IS NULL "
                                 "ORDER BY sort_order")) == QStringLiteral("Daily:0,Saved:1,Trips:2");
  }));

  // A dismissed dialog writes nothing.
  page.groupOps()->newGroup();
  asked = dialog("group-name-dialog");
  ASSERT_NE(asked, nullptr);
  asked->reject();
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM account_groups")), QStringLiteral("3"));
}

TEST_F(GroupOpsTest, TheHeaderMenuRenamesMovesAndDeletesGroups) {
  ASSERT_NE(entry(10, "accounts-group-up"), nullptr);
  EXPECT_FALSE(entry(10, "accounts-group-up")->isEnabled());
  EXPECT_TRUE(entry(10, "accounts-group-down")->isEnabled());
  EXPECT_FALSE(entry(11, "accounts-group-down")->isEnabled());

  entry(10, "accounts-group-down")->trigger();
  ASSERT_TRUE(spinUntil([&] {
    return column(QStringLiteral("SELECT id FROM account_groups ORDER BY sort_order, id")) == QStringLiteral("11,10");
  }));

  ASSERT_TRUE(spinUntil([&] { return entry(11, "accounts-group-rename") != nullptr; }));
  entry(11, "accounts-group-rename")->trigger();
  QDialog* asked = dialog("group-name-dialog");
  ASSERT_NE(asked, nullptr);
  auto* field = asked->findChild<QLineEdit*>(QStringLiteral("group-name-field"));
  EXPECT_EQ(field->text(), QStringLiteral("Saved"));
  field->setText(QStringLiteral("  Savings pots "));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] {
    return column(QStringLiteral("SELECT name FROM account_groups WHERE id = 11")) == QStringLiteral("Savings pots");
  }));

  ASSERT_TRUE(spinUntil([&] { return entry(10, "accounts-group-delete") != nullptr; }));
  entry(10, "accounts-group-delete")->trigger();
  QDialog* question = dialog("delete-group-dialog");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("delete-group-question"))->text(),
            QStringLiteral("Delete the group \"Daily\"? Its accounts move to Other accounts."));
  QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("delete-group-confirm")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return column(QStringLiteral("SELECT group_id FROM accounts WHERE id IN (1, 3) ORDER BY id")) ==
           QStringLiteral("-,-");
  }));
  EXPECT_EQ(column(QStringLiteral("SELECT deleted_at IS NOT NULL FROM account_groups WHERE id = 10")),
            QStringLiteral("1"));
}

TEST_F(GroupOpsTest, AccountsMoveByDialogToTheEndOfTheirNewGroupAndByDropBeforeARow) {
  auto* rowMenu = find<QWidget>(page, QStringLiteral("accounts-row-2"))->findChild<QToolButton*>(
      QStringLiteral("account-row-menu"));
  auto* move = rowMenu->menu()->findChild<QAction*>(QStringLiteral("account-row-move"));
  ASSERT_NE(move, nullptr);
  move->trigger();
  QDialog* asked = dialog("move-to-group-dialog");
  ASSERT_NE(asked, nullptr);
  EXPECT_TRUE(asked->findChild<QPushButton*>(QStringLiteral("move-to-group-11"))->isChecked());
  testsupport::saveScreenshot(*asked, QStringLiteral("accounts_move_to_group"));
  QTest::mouseClick(asked->findChild<QPushButton*>(QStringLiteral("move-to-group-10")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return column(QStringLiteral("SELECT id FROM accounts WHERE group_id = 10 ORDER BY sort_order")) ==
           QStringLiteral("1,3,2");
  }));

  // A drop on the first row of the group puts the account before it.
  ASSERT_TRUE(spinUntil([&] {
    auto* list = find<GroupedAccountsList>(page, QStringLiteral("grouped-accounts-list"));
    if (list == nullptr) return false;
    for (const AccountListStop& stop : list->stops()) {
      if (stop.id == QStringLiteral("r:2")) return true;
    }
    return false;
  }));
  auto* list = find<GroupedAccountsList>(page, QStringLiteral("grouped-accounts-list"));
  int daily = -1;
  for (const AccountListStop& stop : list->stops()) {
    if (stop.id == QStringLiteral("r:1")) daily = stop.section;
  }
  ASSERT_GE(daily, 0);
  EXPECT_TRUE(list->drop(AccountListDrag{AccountListDrag::Kind::account, 3},
                         DropZone{DropZone::Kind::row, std::optional<qint64>(10), std::optional<qint64>(1)}, daily));
  ASSERT_TRUE(spinUntil([&] {
    return column(QStringLiteral("SELECT id FROM accounts WHERE group_id = 10 ORDER BY sort_order")) ==
           QStringLiteral("3,1,2");
  }));
}

TEST_F(GroupOpsTest, AFailedWriteShowsOneFailureBarAndChangesNothing) {
  auto* host = new SnackBarHost(&page, std::make_shared<FakeClock>());
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON account_groups BEGIN SELECT RAISE(ABORT, 'no'); END"));
  entry(10, "accounts-group-down")->trigger();
  ASSERT_TRUE(spinUntil([&] { return host->current() != nullptr; }));
  EXPECT_EQ(host->current()->content().message, QStringLiteral("Something went wrong. Please try again."));
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
  EXPECT_EQ(column(QStringLiteral("SELECT sort_order FROM account_groups ORDER BY id")), QStringLiteral("0,0"));
}

}  // namespace
}  // namespace pv
