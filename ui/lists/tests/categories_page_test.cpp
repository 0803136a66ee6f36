#include "ui/lists/categories/categories_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/async_value.h"
#include "app/state/ledger_streams.h"
#include "app/state/undo_stack.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/categories/category_dialogs.h"
#include "ui/lists/tests/lists_fixture.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class CategoriesPageTest : public testsupport::ListsFixture {
 protected:
  void category(qint64 id, const char* name, const char* extra = "") {
    exec(QStringLiteral("INSERT INTO categories (id, name, budget_limit, uid, updated_at%3) VALUES (%1, '%2', '0', "
                        "'c%1', 1%4)")
             .arg(id)
             .arg(QString::fromUtf8(name))
             .arg(*extra ? QStringLiteral(", portfolio_id") : QString())
             .arg(*extra ? QStringLiteral(", ") + QString::fromUtf8(extra) : QString()),
         "categories");
  }

  CategoriesPage& open(int width = 720) {
    showDocument();
    auto* layout = new QVBoxLayout(&window);
    page = new CategoriesPage(container, &window);
    layout->addWidget(page);
    host = new SnackBarHost(&window, clock);
    window.resize(width, 520);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinUntil([&] { return find<QLabel>(*page, "categories-count")->isVisibleTo(page); }));
    return *page;
  }

  QWidget* row(const QString& path) const { return find<QWidget>(*page, QStringLiteral("category-row-") + path); }
  QWidget* control(const char* kind, const QString& path) const {
    QWidget* inRow = row(path);
    return inRow == nullptr ? nullptr
                            : inRow->findChild<QWidget*>(QStringLiteral("category-%1-").arg(QLatin1String(kind)) + path);
  }
  // The rows' paths in order, once they settle on `expected`.
  QStringList paths() const {
    QStringList out;
    for (QWidget* each : page->findChildren<QWidget*>(Qt::FindChildrenRecursively)) {
      if (each->objectName().startsWith(QStringLiteral("category-row-")) && !each->property("gone").toBool()) {
        out << each->objectName().mid(13);
      }
    }
    return out;
  }
  bool shows(const QStringList& expected) const {
    return spinUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return paths() == expected;
    });
  }
  QString bar() const { return host->current() != nullptr ? host->current()->content().message : QString(); }
  QString stored(const char* column, qint64 id) {
    QString value;
    db->transaction<void>([&](TransactionContext& tx) {
        auto statement = tx.connection().prepare(
            QStringLiteral("SELECT %1 FROM categories WHERE id = %2").arg(QLatin1String(column)).arg(id));
        if (statement.step() && !statement.row().isNull(0)) value = statement.row().text(0);
      }).waitForFinished();
    return value;
  }

  QWidget window;
  CategoriesPage* page = nullptr;
  SnackBarHost* host = nullptr;
};

TEST_F(CategoriesPageTest, EmptyDocumentShowsTheEmptyState) {
  open();
  EXPECT_EQ(find<QLabel>(*page, "categories-count")->text(), "0 categories");
  EXPECT_TRUE(find<QWidget>(*page, "categories-empty")->isVisibleTo(page));
  testsupport::saveScreenshot(window, QStringLiteral("categories_page_empty"));
}

TEST_F(CategoriesPageTest, TreeShowsPathRowsSortedAndTogglesCollapse) {
  category(1, "Food:Groceries");
  category(2, "Food:Dining");
  category(3, "food");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Dining", "Food:Groceries", "food"}));
  EXPECT_EQ(find<QLabel>(*page, "categories-count")->text(), "3 categories");
  // The path row: no edit or delete, but a subcategory can be added.
  EXPECT_EQ(control("edit", "Food"), nullptr);
  EXPECT_EQ(control("delete", "Food"), nullptr);
  EXPECT_NE(control("add-sub", "Food"), nullptr);
  EXPECT_NE(control("edit", "Food:Dining"), nullptr);
  // One portfolio: no availability line or menu.
  EXPECT_EQ(control("available", "Food:Dining"), nullptr);
  EXPECT_EQ(control("subtitle", "Food:Dining"), nullptr);
  testsupport::saveScreenshot(window, QStringLiteral("categories_page_tree"));

  auto* toggle = qobject_cast<QToolButton*>(control("toggle", "Food"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->accessibleName(), "Collapse Food");
  click(toggle);
  ASSERT_TRUE(shows({"Food", "food"}));
  EXPECT_EQ(page->collapsed(), std::set<QString>{QStringLiteral("Food")});
  // The collapsed set survives a change of the list.
  category(4, "Food:Bakery");
  category(5, "Auto");
  ASSERT_TRUE(shows({"Auto", "Food", "food"}));
  EXPECT_EQ(qobject_cast<QToolButton*>(control("toggle", "Food"))->accessibleName(), "Expand Food");
  click(control("toggle", "Food"));
  EXPECT_TRUE(shows({"Auto", "Food", "Food:Bakery", "Food:Dining", "Food:Groceries", "food"}));
}

TEST_F(CategoriesPageTest, AddSubcategoryStartsWithThePathAndAddCreatesTheTrimmedName) {
  category(1, "Food:Groceries");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Groceries"}));
  click(control("add-sub", "Food"));
  ASSERT_NE(page->addDialog(), nullptr);
  auto* field = find<QLineEdit>(*page->addDialog(), "category-add-name");
  EXPECT_EQ(field->text(), "Food:");
  QTest::keyClicks(field, QStringLiteral("Snacks "));
  click(find<QPushButton>(*page->addDialog(), "category-add-confirm"));
  ASSERT_TRUE(shows({"Food", "Food:Groceries", "Food:Snacks"})) << paths().join(u'|').toStdString();

  click(find<QPushButton>(*page, "categories-add-button"));
  ASSERT_NE(page->addDialog(), nullptr);
  QTest::keyClicks(find<QLineEdit>(*page->addDialog(), "category-add-name"), QStringLiteral("  Travel  "));
  QTest::keyClick(find<QLineEdit>(*page->addDialog(), "category-add-name"), Qt::Key_Return);
  ASSERT_TRUE(shows({"Food", "Food:Groceries", "Food:Snacks", "Travel"}));
  // An existing name creates nothing; a blank one does nothing.
  for (const char* typed : {"Travel", "   "}) {
    page->add();
    QTest::keyClicks(find<QLineEdit>(*page->addDialog(), "category-add-name"), QString::fromLatin1(typed));
    click(find<QPushButton>(*page->addDialog(), "category-add-confirm"));
  }
  page->add();
  click(find<QPushButton>(*page->addDialog(), "category-add-cancel"));
  EXPECT_EQ(page->addDialog(), nullptr);
  QTest::qWait(0);
  EXPECT_TRUE(shows({"Food", "Food:Groceries", "Food:Snacks", "Travel"}));
  EXPECT_EQ(find<QLabel>(*page, "categories-count")->text(), "3 categories");
}

TEST_F(CategoriesPageTest, DeleteLeavesAPathRowAndItsUndoRestores) {
  category(1, "Food");
  category(2, "Food:Groceries");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Groceries"}));
  click(control("delete", "Food"));
  ASSERT_TRUE(spinUntil([&] { return container.read(undoProvider) != nullptr; }));
  EXPECT_EQ(container.read(undoProvider)->singleUndoLabel, "Food moved to trash");
  ASSERT_TRUE(spinUntil([&] { return row("Food") != nullptr && control("edit", "Food") == nullptr; }));
  EXPECT_TRUE(shows({"Food", "Food:Groceries"}));
  QFuture<void> undone = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undone.isFinished(); }));
  EXPECT_TRUE(spinUntil([&] { return control("edit", "Food") != nullptr; }));
}

TEST_F(CategoriesPageTest, EditValidatesThenWritesTheBudgetWithItsSign) {
  category(1, "Food");
  open();
  ASSERT_TRUE(shows({"Food"}));
  QTest::mouseClick(row("Food"), Qt::LeftButton, {}, QPoint(60, 20));
  CategoryEditDialog* dialog = page->editDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(find<QPushButton>(*dialog, "category-expense")->isChecked());
  EXPECT_EQ(find<QLineEdit>(*dialog, "category-budget")->text(), "");
  find<QLineEdit>(*dialog, "category-name")->clear();
  QTest::keyClicks(find<QLineEdit>(*dialog, "category-budget"), QStringLiteral("1.234"));
  click(find<QPushButton>(*dialog, "category-save"));
  ASSERT_EQ(page->editDialog(), dialog);  // still open
  EXPECT_EQ(find<QLabel>(*dialog, "category-name-error")->text(), "Name is required.");
  EXPECT_EQ(find<QLabel>(*dialog, "category-budget-error")->text(), "Budget amount allows at most 2 decimal places.");
  testsupport::saveScreenshot(*dialog, QStringLiteral("categories_edit_invalid"));

  QTest::keyClicks(find<QLineEdit>(*dialog, "category-name"), QStringLiteral("Meals"));
  find<QLineEdit>(*dialog, "category-budget")->setText(QStringLiteral("100"));
  QTest::keyClicks(find<QLineEdit>(*dialog, "category-code"), QStringLiteral(" M1 "));
  click(find<QPushButton>(*dialog, "category-save"));
  EXPECT_EQ(page->editDialog(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return stored("code", 1) == "M1"; }));
  EXPECT_EQ(stored("name", 1), "Meals");
  EXPECT_EQ(Decimal::parse(stored("budget_limit", 1)), Decimal(-100));
  EXPECT_TRUE(shows({"Meals"}));
  EXPECT_EQ(container.read(undoProvider), nullptr);  // edits push no undo
}

TEST_F(CategoriesPageTest, AFailedWriteSaysWhyAndStopsTheRemainingWrites) {
  category(1, "Food");
  exec("CREATE TRIGGER no_renames BEFORE UPDATE OF name ON categories BEGIN SELECT RAISE(ABORT, 'locked'); END");
  open();
  ASSERT_TRUE(shows({"Food"}));
  page->edit(Category{.id = 1, .name = QStringLiteral("Food")});
  CategoryEditDialog* dialog = page->editDialog();
  ASSERT_NE(dialog, nullptr);
  find<QLineEdit>(*dialog, "category-name")->setText(QStringLiteral("Meals"));
  find<QLineEdit>(*dialog, "category-code")->setText(QStringLiteral("M1"));
  click(find<QPushButton>(*dialog, "category-save"));
  ASSERT_TRUE(spinUntil([&] { return !bar().isEmpty(); }));
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
  EXPECT_EQ(stored("name", 1), "Food");
  EXPECT_EQ(stored("code", 1), "");  // never written
}

TEST_F(CategoriesPageTest, DeleteUnusedCountsEveryPortfolioAsksAndUndoes) {
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Side', 'p2', 1)", "portfolios");
  category(1, "Food", "1");
  category(2, "Travel");
  category(3, "Elsewhere", "2");
  open();
  ASSERT_TRUE(shows({"Food", "Travel"}));
  // Two portfolios: the availability line and menu.
  ASSERT_TRUE(spinUntil([&] { return control("subtitle", "Food") != nullptr; }));
  EXPECT_EQ(qobject_cast<QLabel*>(control("subtitle", "Food"))->text(), "Main only");
  EXPECT_EQ(qobject_cast<QLabel*>(control("subtitle", "Travel"))->text(), "All portfolios");
  EXPECT_NE(control("available", "Food"), nullptr);

  click(find<QPushButton>(*page, "delete-unused-categories-button"));
  QDialog* ask = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (ask = page->findChild<QDialog*>(QStringLiteral("categories-delete-unused-dialog"))); }));
  EXPECT_EQ(find<QLabel>(*ask, "categories-delete-unused-question")->text(),
            "Delete the 3 categories that no transaction or bill uses? They go to the trash.");
  click(find<QPushButton>(*ask, "categories-delete-unused-confirm"));
  ASSERT_TRUE(spinUntil([&] { return container.read(undoProvider) != nullptr; }));
  EXPECT_EQ(container.read(undoProvider)->singleUndoLabel, "3 unused categories moved to trash.");
  ASSERT_TRUE(shows({}));

  click(find<QPushButton>(*page, "delete-unused-categories-button"));
  ASSERT_TRUE(spinUntil([&] { return bar() == "No unused categories."; }));
  EXPECT_EQ(page->findChild<QDialog*>(QStringLiteral("categories-delete-unused-dialog")), nullptr);

  QFuture<void> undone = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undone.isFinished(); }));
  EXPECT_TRUE(shows({"Food", "Travel"}));
}

TEST_F(CategoriesPageTest, NarrowRowsUseOneMenuAndANarrowHeaderWraps) {
  category(1, "Food");
  open(480);
  ASSERT_TRUE(shows({"Food"}));
  ASSERT_TRUE(spinUntil([&] { return control("menu", "Food")->isVisible(); }));
  EXPECT_FALSE(control("edit", "Food")->isVisible());
  // Every header control sits below or beside the count in one run.
  auto* header = find<QWidget>(*page, "categories-header");
  EXPECT_GT(find<QWidget>(*header, "categories-add-button")->y(), find<QWidget>(*header, "categories-count")->y());
  testsupport::saveScreenshot(window, QStringLiteral("categories_page_narrow"));
  window.resize(900, 520);
  ASSERT_TRUE(spinUntil([&] { return control("edit", "Food")->isVisible(); }));
  EXPECT_FALSE(control("menu", "Food")->isVisible());
  EXPECT_EQ(find<QWidget>(*header, "categories-add-button")->y(), find<QWidget>(*header, "categories-count")->y());
}

TEST_F(CategoriesPageTest, MergeRefusesASourceWithSubcategoriesAndMergesWithAnUndo) {
  category(1, "Food");
  category(2, "Food:Groceries");
  category(3, "Meals");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Groceries", "Meals"}));
  QString refusal;
  QTimer::singleShot(0, page, [&] {
    auto* dialog = dynamic_cast<MergeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* source = dialog->findChild<QLineEdit*>(QStringLiteral("merge-source"));
    auto* target = dialog->findChild<QLineEdit*>(QStringLiteral("merge-target"));
    QTest::keyClicks(source, QStringLiteral("Food"));
    QTest::keyClicks(target, QStringLiteral("Meals"));
    dialog->confirm();
    ASSERT_TRUE(spinUntil([&] { return !dialog->busy() && !dialog->refusal().isEmpty(); }));
    refusal = dialog->refusal();
    source->clear();
    QTest::keyClicks(source, QStringLiteral("Food:Groceries"));
    dialog->confirm();
  });
  page->merge();
  EXPECT_EQ(refusal, "This category has subcategories, so it can't be merged. Merge its subcategories first.");
  ASSERT_TRUE(spinUntil([&] { return container.read(undoProvider) != nullptr; }));
  EXPECT_EQ(container.read(undoProvider)->singleUndoLabel, "Merged Food:Groceries into Meals. No replacements were made.");
  ASSERT_TRUE(shows({"Food", "Meals"}));
  QFuture<void> undone = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undone.isFinished(); }));
  EXPECT_TRUE(shows({"Food", "Food:Groceries", "Meals"}));
}

TEST_F(CategoriesPageTest, TheTrashListsDeletedCategoriesOfEveryPortfolioAndRestoresOne) {
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Side', 'p2', 1)", "portfolios");
  category(1, "Food");
  category(2, "Gone", "2");
  exec("UPDATE categories SET deleted_at = 5 WHERE id = 2", "categories");
  open();
  ASSERT_TRUE(shows({"Food"}));
  click(control("delete", "Food"));
  ASSERT_TRUE(shows({}));
  QStringList listed;
  QTimer::singleShot(0, page, [&] {
    auto* dialog = dynamic_cast<TrashDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dialog->shown().has_value() && dialog->shown()->size() == 2; }));
    for (const TrashItem& item : *dialog->shown()) listed << item.label;
    testsupport::saveScreenshot(*dialog, QStringLiteral("categories_trash"));
    testsupport::pressTrashControl(*dialog, 1, trash_control::restore);
    ASSERT_TRUE(spinUntil([&] { return dialog->shown()->size() == 1; }));
    dialog->reject();
  });
  page->showTrash();
  EXPECT_EQ(listed, (QStringList{"Food", "Gone"}));  // most recently deleted first
  EXPECT_TRUE(shows({"Food"}));
}

}  // namespace
}  // namespace pv
