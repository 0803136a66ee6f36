#include "ui/lists/payees/payees_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "database/engine/state_error.h"
#include "database/engine/watch_hub.h"
#include "ledger/payees/payees_show_inactive.h"
#include "ui/foundation/lists/managed_entity_model.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/payees/default_category_dialog.h"
#include "ui/lists/tests/list_page_fixture.h"
#include "ui/lists/tests/named_children.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::click;
using testsupport::find;
using testsupport::onNextModal;
using testsupport::spinUntil;
namespace control = entity_control;

// Bakery, Cafe and the inactive Market are used by transactions, Florist
// and the inactive Grocer are not; Cafe and Grocer have Food as their
// default category.
class PayeesPageTest : public ::testing::Test, public testsupport::ListPageFixture {
 protected:
  PayeesPageTest() {
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, updated_at) VALUES (1, 'Cash', 'a1', 1, 1)");
    exec("INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, 'Food', '0', 'c1', 1), "
         "(2, 'Fun', '0', 'c2', 1)");
    exec("INSERT INTO payees (id, name, is_active, default_category_id, portfolio_id, uid, updated_at) VALUES "
         "(1, 'Bakery', 1, NULL, NULL, 'y1', 1), (2, 'Cafe', 1, 1, NULL, 'y2', 1), "
         "(3, 'Florist', 1, NULL, NULL, 'y3', 1), (4, 'Grocer', 0, 1, NULL, 'y4', 1), "
         "(6, 'Market', 0, NULL, NULL, 'y6', 1)");
    exec("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, updated_at) VALUES "
         "(1, 1, 0, 0, '1', 1, 't1', 1), (2, 1, 0, 0, '1', 2, 't2', 1), (3, 1, 0, 0, '1', 6, 't3', 1)");
    openDocument();
  }

  PayeesPage* open(int width = 900) { return show(new PayeesPage(container), width); }
  // Waits until the list shows exactly these names, in order.
  bool lists(const PayeesPage& page, const QStringList& names) {
    return spinUntil([&] { return listedNames(page) == names; });
  }
  static ManagedEntityList& list(const PayeesPage& page) {
    return *dynamic_cast<ManagedEntityList*>(find(page, u"payees-list"_s));
  }
  static QStringList listedNames(const PayeesPage& page) {
    QStringList names;
    const auto* stack = page.findChild<QStackedWidget*>();
    if (stack == nullptr || stack->currentWidget() != find(page, u"payees-list"_s)) return names;
    const ManagedEntityModel& rows = list(page).model();
    if (!list(page).view().isVisibleTo(&page)) return names;
    for (const EntityRow& row : rows.rows()) names << row.entity.name;
    return names;
  }
  static const EntityRow* row(const PayeesPage& page, qint64 id) {
    const ManagedEntityModel& rows = list(page).model();
    const std::optional<int> at = rows.rowOf(id);
    return at ? &rows.at(*at) : nullptr;
  }
  static QString subtitle(const PayeesPage& page, qint64 id) {
    const EntityRow* shown = row(page, id);
    return shown != nullptr && shown->subtitle ? *shown->subtitle : u"<none>"_s;
  }
  // The text of the payee's own row action `key` on the row of `id`.
  static QString actionText(const PayeesPage& page, qint64 id, const QString& key) {
    const EntityRow* shown = row(page, id);
    if (shown == nullptr) return u"<no row>"_s;
    for (const EntityRowAction& action : shown->actions) {
      if (action.key == key) return action.text;
    }
    return u"<no action>"_s;
  }
  static void press(const PayeesPage& page, qint64 id, const QString& control) {
    testsupport::pressRowControl(list(page), id, control);
  }
  static void press(const PayeesPage& page, qint64 id, const char16_t* control) {
    press(page, id, QString::fromUtf16(control));
  }
  QString cell(const char* sql) { return testing::textOf(*db, QString::fromUtf8(sql)).value_or(u"<null>"_s); }
};

TEST_F(PayeesPageTest, ListsTheActivePayeesOfThePortfolioWithTheirDefaultCategory) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  EXPECT_EQ(find<QLabel>(*page, u"entity-count"_s)->text(), u"3 payees"_s);
  // One portfolio: no portfolio note and no "Available in".
  EXPECT_EQ(subtitle(*page, 1), u"<none>"_s);
  EXPECT_EQ(subtitle(*page, 2), u"Default category: Food"_s);
  EXPECT_TRUE(list(*page).controlRect(1, QString::fromUtf16(control::portfolio)).isEmpty());
  EXPECT_EQ(actionText(*page, 1, u"payee-activation"_s), u"Deactivate"_s);
  testsupport::saveScreenshot(*window, u"payees_page"_s);

  execTelling("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Holiday', 'p2', 1); "
              "INSERT INTO payees (id, name, is_active, portfolio_id, uid, updated_at) VALUES "
              "(5, 'Library', 1, 2, 'y5', 1); UPDATE payees SET portfolio_id = 1 WHERE id = 3",
              {u"portfolios"_s, u"payees"_s});
  ASSERT_TRUE(spinUntil([&] { return subtitle(*page, 3) == u"Main only"_s; }));
  EXPECT_EQ(subtitle(*page, 2), u"All portfolios  ·  Default category: Food"_s);
  EXPECT_FALSE(list(*page).controlRect(1, QString::fromUtf16(control::portfolio)).isEmpty());
  // Library belongs to the other portfolio.
  EXPECT_EQ(listedNames(*page), (QStringList{u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
}

TEST_F(PayeesPageTest, ShowingInactivePayeesTellsWhetherTransactionsUseThem) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  press(*page, 3, control::select);
  ASSERT_TRUE(spinUntil([&] { return page->selection() == std::set<qint64>{3}; }));
  click(*page, u"payees-show-inactive"_s);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s, u"Grocer"_s, u"Market"_s}));
  // Whether transactions use a payee arrives with its own list.
  ASSERT_TRUE(spinUntil([&] { return subtitle(*page, 6) == u"Inactive"_s; })) << subtitle(*page, 6).toStdString();
  EXPECT_EQ(subtitle(*page, 4), u"Inactive, no transactions  ·  Default category: Food"_s);
  EXPECT_EQ(actionText(*page, 4, u"payee-activation"_s), u"Reactivate"_s);
  EXPECT_TRUE(find<QAbstractButton>(*page, u"payees-show-inactive"_s)->isChecked());
  ASSERT_TRUE(spinUntil([&] { return cell("SELECT value FROM settings WHERE key = 'payees.showInactive'") == "true"; }));

  // Deactivating the selected payee while inactive ones are hidden drops it
  // from the list and from the selection.
  click(*page, u"payees-show-inactive"_s);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  press(*page, 3, u"payee-activation"_s);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s}));
  EXPECT_TRUE(page->selection().empty());
  EXPECT_EQ(pendingUndo(), nullptr);
}

TEST_F(PayeesPageTest, ADeletedPayeeGoesToTheTrashWithAnUndo) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  press(*page, 2, control::remove);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Florist"_s}));
  ASSERT_TRUE(spinUntil([&] { return pendingUndo() != nullptr; }));
  EXPECT_EQ(pendingUndo()->singleUndoLabel, u"Cafe moved to trash"_s);
  ASSERT_TRUE(undo());
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));

  // The trash lists it after a second delete; Restore brings it back.
  press(*page, 2, control::remove);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Florist"_s}));
  onNextModal([](QWidget& shown) {
    EXPECT_EQ(shown.objectName(), u"trash-dialog"_s);
    auto& trash = dynamic_cast<TrashDialog&>(shown);
    const QString restore = QString::fromUtf16(trash_control::restore);
    ASSERT_TRUE(spinUntil([&] { return !trash.controlRect(2, restore).isEmpty(); }));
    testsupport::saveScreenshot(trash, u"payees_trash"_s);
    testsupport::pressTrashControl(trash, 2, trash_control::restore);
    click(trash, u"trash-close"_s);
  });
  click(*page, u"payees-view-trash"_s);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
}

TEST_F(PayeesPageTest, MergingSelectedPayeesIsRefusedIntoOneOfThemAndUndone) {
  exec("UPDATE payees SET is_active = 1 WHERE id = 4");
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s, u"Grocer"_s}));
  for (const qint64 id : {1, 2, 3}) {
    press(*page, id, control::select);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(spinUntil([&] { return page->selection().size() == 3; }));
  onNextModal([](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), u"Merge payees"_s);
    EXPECT_EQ(find<QLineEdit>(dialog, u"merge-source"_s)->text(), u"Selected payees"_s);
    auto* target = find<QLineEdit>(dialog, u"merge-target"_s);
    QTest::keyClicks(target, u"Cafe"_s);
    click(dialog, u"merge-ok"_s);
    ASSERT_TRUE(spinUntil([&] { return !find<QLabel>(dialog, u"merge-refusal"_s)->text().isEmpty(); }));
    EXPECT_EQ(find<QLabel>(dialog, u"merge-refusal"_s)->text(),
              u"Choose a payee to merge and a different payee to merge it into."_s);
    target->clear();
    QTest::keyClicks(target, u"Grocer"_s);
    click(dialog, u"merge-ok"_s);
  });
  click(*page, u"merge-payees-button"_s);
  ASSERT_TRUE(lists(*page, {u"Grocer"_s}));
  ASSERT_TRUE(spinUntil([&] { return pendingUndo() != nullptr; }));
  EXPECT_EQ(pendingUndo()->singleUndoLabel, u"Merged 3 payees into Grocer. 2 replacements were made."_s);
  EXPECT_TRUE(page->selection().empty());
  ASSERT_TRUE(undo());
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s, u"Grocer"_s}));

  // One selected payee is where the source starts.
  press(*page, 3, control::select);
  ASSERT_TRUE(spinUntil([&] { return page->selection() == std::set<qint64>{3}; }));
  onNextModal([](QWidget& dialog) {
    EXPECT_EQ(find<QLineEdit>(dialog, u"merge-source"_s)->text(), u"Florist"_s);
    QTest::keyClicks(find<QLineEdit>(dialog, u"merge-target"_s), u"Bakery"_s);
    click(dialog, u"merge-ok"_s);
  });
  click(*page, u"merge-payees-button"_s);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Grocer"_s}));
  ASSERT_TRUE(spinUntil([&] { return pendingUndo() != nullptr; }));
  EXPECT_EQ(pendingUndo()->singleUndoLabel, u"Merged Florist into Bakery. No replacements were made."_s);
}

TEST_F(PayeesPageTest, DeletingUnusedPayeesAsksFirstAndSaysWhenThereAreNone) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  bool asked = false;
  onNextModal([&asked](QWidget& question) {
    asked = true;
    EXPECT_EQ(static_cast<QMessageBox&>(question).text(),
              u"Delete the 1 payee that no transaction or bill uses? It goes to the trash."_s);
    click(question, u"payees-delete-unused-confirm"_s);
  });
  click(*page, u"delete-unused-payees-button"_s);
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s}));
  EXPECT_TRUE(asked);
  ASSERT_TRUE(spinUntil([&] { return pendingUndo() != nullptr; }));
  EXPECT_EQ(pendingUndo()->singleUndoLabel, u"1 unused payee moved to trash."_s);

  // Nothing unused: the brief message and no question.
  click(*page, u"delete-unused-payees-button"_s);
  ASSERT_TRUE(spinUntil([&] { return barMessage() == u"No unused payees."_s; }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PayeesPageTest, TheDefaultCategoryIsClearedKeptOrMadeFromTheTypedName) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  onNextModal([](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), u"Default category for \"Bakery\""_s);
    EXPECT_EQ(find(dialog, u"payee-default-category-clear"_s), nullptr);
    auto& asked = static_cast<DefaultCategoryDialog&>(dialog);
    EXPECT_EQ(asked.offered(), (QStringList{u"Food"_s, u"Fun"_s}));
    QTest::keyClicks(&asked.field(), u" OO"_s);
    // Containment of the lower-cased text, not a prefix match.
    EXPECT_EQ(asked.offered(), QStringList{u"Food"_s});
    asked.field().clear();
    QTest::keyClicks(&asked.field(), u"  Gifts "_s);
    click(dialog, u"payee-default-category-save"_s);
  });
  press(*page, 1, u"payee-default-category"_s);
  ASSERT_TRUE(spinUntil([&] { return cell("SELECT default_category_id FROM payees WHERE id = 1") != u"<null>"_s; }));
  EXPECT_EQ(cell("SELECT c.name FROM payees p JOIN categories c ON c.id = p.default_category_id WHERE p.id = 1"),
            u"Gifts"_s);

  onNextModal([](QWidget& dialog) {
    EXPECT_EQ(static_cast<DefaultCategoryDialog&>(dialog).field().text(), u"Food"_s);
    click(dialog, u"payee-default-category-clear"_s);
  });
  press(*page, 2, u"payee-default-category"_s);
  ASSERT_TRUE(spinUntil([&] { return cell("SELECT default_category_id FROM payees WHERE id = 2") == u"<null>"_s; }));
  EXPECT_EQ(pendingUndo(), nullptr);
}

TEST_F(PayeesPageTest, AddingTrimsTheNameAndReactivatesAnInactivePayeeOfThatName) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  for (const QString& typed : {u"  Deli  "_s, u"Grocer"_s}) {
    onNextModal([typed](QWidget& dialog) {
      QTest::keyClicks(find<QLineEdit>(dialog, u"name-dialog-field"_s), typed);
      click(dialog, u"name-dialog-save"_s);
    });
    click(*page, u"entity-add"_s);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
  }
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Deli"_s, u"Florist"_s, u"Grocer"_s}));
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payees WHERE name = 'Grocer'"), u"1"_s);
}

TEST_F(PayeesPageTest, AFailedWriteSaysSoInAFailureBar) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  exec("CREATE TRIGGER refuse_payee_updates BEFORE UPDATE ON payees BEGIN SELECT RAISE(ABORT, 'refused'); END");
  press(*page, 1, u"payee-activation"_s);
  ASSERT_TRUE(spinUntil([&] { return !barMessage().isEmpty(); }));
  EXPECT_EQ(barMessage(), u"Something went wrong. Please try again."_s);
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  exec("DROP TRIGGER refuse_payee_updates");
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST_F(PayeesPageTest, AListThatFailsToLoadSaysWhyInPlaceOfThePage) {
  container.updateOverrides({Override::of(
      scopedPayeesProvider, documentStream<std::vector<Payee>>(u"scopedPayeesProvider"_s, [](Ref&, AppDatabase& d) {
        return d.watches().watch<std::vector<Payee>>({u"payees"_s}, [](Connection&) -> std::vector<Payee> {
          throw StateError("disk I/O error");
        });
      }))});
  PayeesPage* page = open();
  auto* failed = find<QLabel>(*page, u"payees-load-failed"_s);
  ASSERT_TRUE(spinUntil([&] { return failed->isVisibleTo(page); }));
  EXPECT_EQ(failed->text(), u"Could not load payees.\ndisk I/O error"_s);
  EXPECT_FALSE(find(*page, u"payees-list"_s)->isVisibleTo(page));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// The list was drawn again under the rename dialog of one of its rows,
// deleting the row that had opened it.
TEST_F(PayeesPageTest, AChangeWhileARowsDialogIsOpenIsDrawnOnceItCloses) {
  PayeesPage* page = open();
  ASSERT_TRUE(lists(*page, {u"Bakery"_s, u"Cafe"_s, u"Florist"_s}));
  onNextModal([this](QWidget& dialog) {
    execTelling("INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES (7, 'Deli', 1, 'y7', 1)",
                {u"payees"_s});
    // The new list arrives while the dialog is open.
    ASSERT_TRUE(spinUntil([this] {
      const AsyncValue<std::vector<Payee>> listed = container.read(scopedPayeesProvider);
      return listed.hasData() && listed.value().size() == 4;
    }));
    auto* field = find<QLineEdit>(dialog, u"name-dialog-field"_s);
    field->selectAll();
    QTest::keyClicks(field, u"Bagels"_s);
    click(dialog, u"name-dialog-save"_s);
  });
  press(*page, 1, control::row);
  ASSERT_TRUE(lists(*page, {u"Bagels"_s, u"Cafe"_s, u"Deli"_s, u"Florist"_s}));
}

}  // namespace
}  // namespace pv
