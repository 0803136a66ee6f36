#include "app/state/state_container.h"
#include "app/state/shell_values.h"
#include "ui/lists/categories/categories_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/state/async_value.h"
#include "app/state/ledger_streams.h"
#include "app/state/undo_stack.h"
#include "core/validation.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/categories/category_dialogs.h"
#include "ui/lists/categories/category_row_delegate.h"
#include "ui/lists/categories/category_tree_model.h"
#include "ui/lists/tests/lists_fixture.h"
#include "database/testing/settle.h"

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

  QModelIndex row(const QString& path) const { return page->model().indexOf(path); }
  // Where the row's control is drawn, null when the row has none.
  QRect control(CategoryControl kind, const QString& path) const {
    const QModelIndex index = row(path);
    return index.isValid() ? page->rows().controlRect(index, kind) : QRect();
  }
  void click(CategoryControl kind, const QString& path) {
    testsupport::clickControl(page->tree(), page->rows(), row(path), kind);
  }
  using ListsFixture::click;
  QString toolTip(CategoryControl kind, const QString& path) const {
    for (const RowControlsDelegate::Control& each : page->rows().controlsAt(row(path))) {
      if (each.id == static_cast<int>(kind)) return each.toolTip;
    }
    return {};
  }
  QString subtitle(const QString& path) const {
    const CategoryTreeRow* shown = page->model().rowAt(row(path));
    return shown != nullptr ? page->model().subtitleOf(*shown) : QString();
  }
  // The rows' paths in the order shown.
  QStringList paths() const {
    QStringList out;
    for (QModelIndex at = page->model().index(0, 0); at.isValid(); at = page->tree().indexBelow(at)) {
      out << page->model().rowAt(at)->path;
    }
    return out;
  }
  bool shows(const QStringList& expected) const {
    return spinUntil([&] { return paths() == expected; });
  }
  // The window once its pending layouts have run, as a person sees it.
  void shot(const char* name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    testsupport::saveScreenshot(window, QString::fromLatin1(name));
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
  shot("categories_page_empty");
}

TEST_F(CategoriesPageTest, TreeShowsPathRowsSortedAndTogglesCollapse) {
  category(1, "Food:Groceries");
  category(2, "Food:Dining");
  category(3, "food");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Dining", "Food:Groceries", "food"}));
  EXPECT_EQ(find<QLabel>(*page, "categories-count")->text(), "3 categories");
  // The path row: no edit or delete, but a subcategory can be added.
  EXPECT_TRUE(control(CategoryControl::edit, "Food").isNull());
  EXPECT_TRUE(control(CategoryControl::remove, "Food").isNull());
  EXPECT_FALSE(control(CategoryControl::addSubcategory, "Food").isNull());
  EXPECT_FALSE(control(CategoryControl::edit, "Food:Dining").isNull());
  EXPECT_TRUE(control(CategoryControl::toggle, "Food:Dining").isNull());
  // One portfolio: no availability line or menu.
  EXPECT_TRUE(control(CategoryControl::available, "Food:Dining").isNull());
  EXPECT_EQ(subtitle("Food:Dining"), QString());
  shot("categories_page_tree");

  EXPECT_EQ(toolTip(CategoryControl::toggle, "Food"), "Collapse Food");
  click(CategoryControl::toggle, "Food");
  ASSERT_TRUE(shows({"Food", "food"}));
  EXPECT_EQ(page->collapsed(), std::set<QString>{QStringLiteral("Food")});
  // The collapsed set survives a change of the list.
  category(4, "Food:Bakery");
  category(5, "Auto");
  ASSERT_TRUE(shows({"Auto", "Food", "food"}));
  EXPECT_EQ(toolTip(CategoryControl::toggle, "Food"), "Expand Food");
  click(CategoryControl::toggle, "Food");
  EXPECT_TRUE(shows({"Auto", "Food", "Food:Bakery", "Food:Dining", "Food:Groceries", "food"}));
}

TEST_F(CategoriesPageTest, AddSubcategoryStartsWithThePathAndAddCreatesTheTrimmedName) {
  category(1, "Food:Groceries");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Groceries"}));
  click(CategoryControl::addSubcategory, "Food");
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
  // A name past the data's text rule is refused in the dialog, which stays.
  page->add();
  find<QLineEdit>(*page->addDialog(), "category-add-name")->setText(QString(TextRule{}.max + 1, u'x'));
  click(find<QPushButton>(*page->addDialog(), "category-add-confirm"));
  ASSERT_NE(page->addDialog(), nullptr);
  auto* refusal = find<QLabel>(*page->addDialog(), "category-add-error");
  EXPECT_TRUE(refusal->isVisibleTo(page->addDialog()));
  EXPECT_EQ(refusal->text(), QStringLiteral("Name must be at most %1 characters.").arg(TextRule{}.max));
  click(find<QPushButton>(*page->addDialog(), "category-add-cancel"));
  EXPECT_EQ(page->addDialog(), nullptr);
  ASSERT_TRUE(testsupport::passQueuedWork());
  EXPECT_TRUE(shows({"Food", "Food:Groceries", "Food:Snacks", "Travel"}));
  EXPECT_EQ(find<QLabel>(*page, "categories-count")->text(), "3 categories");
}

TEST_F(CategoriesPageTest, DeleteLeavesAPathRowAndItsUndoRestores) {
  category(1, "Food");
  category(2, "Food:Groceries");
  open();
  ASSERT_TRUE(shows({"Food", "Food:Groceries"}));
  click(CategoryControl::remove, "Food");
  ASSERT_TRUE(spinUntil([&] { return container.read(undoProvider) != nullptr; }));
  EXPECT_EQ(container.read(undoProvider)->singleUndoLabel, "Food moved to trash");
  ASSERT_TRUE(spinUntil([&] { return row("Food").isValid() && control(CategoryControl::edit, "Food").isNull(); }));
  EXPECT_TRUE(shows({"Food", "Food:Groceries"}));
  QFuture<void> undone = container.controller(undoProvider).undoLast({});
  ASSERT_TRUE(spinUntil([&] { return undone.isFinished(); }));
  EXPECT_TRUE(spinUntil([&] { return !control(CategoryControl::edit, "Food").isNull(); }));
}

TEST_F(CategoriesPageTest, EditValidatesThenWritesTheBudgetWithItsSign) {
  category(1, "Food");
  open();
  ASSERT_TRUE(shows({"Food"}));
  const auto food = [&] { return page->rows().controlRect(row("Food"), RowControlsDelegate::kRow); };
  testsupport::clickIn(page->tree(), row("Food"), food, QPoint(60, 20));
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

TEST_F(CategoriesPageTest, AFailedEditSaysWhyInAFailureBar) {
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
  EXPECT_EQ(bar(), "Something went wrong. Please try again.");
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
}

TEST_F(CategoriesPageTest, DeleteUnusedAsksDeletesAndUndoes) {
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Side', 'p2', 1)", "portfolios");
  category(1, "Food", "1");
  category(2, "Travel");
  category(3, "Elsewhere", "2");
  open();
  ASSERT_TRUE(shows({"Food", "Travel"}));
  // Two portfolios: the availability line and menu.
  ASSERT_TRUE(spinUntil([&] { return !subtitle("Food").isEmpty(); }));
  EXPECT_EQ(subtitle("Food"), "Main only");
  EXPECT_EQ(subtitle("Travel"), "All portfolios");
  EXPECT_FALSE(control(CategoryControl::available, "Food").isNull());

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
  ASSERT_TRUE(spinUntil([&] { return !control(CategoryControl::menu, "Food").isNull(); }));
  EXPECT_TRUE(control(CategoryControl::edit, "Food").isNull());
  // Every header control sits below or beside the count in one run.
  auto* header = find<QWidget>(*page, "categories-header");
  EXPECT_GT(find<QWidget>(*header, "categories-add-button")->y(), find<QWidget>(*header, "categories-count")->y());
  shot("categories_page_narrow");
  window.resize(900, 520);
  ASSERT_TRUE(spinUntil([&] { return !control(CategoryControl::edit, "Food").isNull(); }));
  EXPECT_TRUE(control(CategoryControl::menu, "Food").isNull());
  EXPECT_EQ(find<QWidget>(*header, "categories-add-button")->y(), find<QWidget>(*header, "categories-count")->y());
}

// Every change of the list used to rebuild the rows, which took the page
// back to its top.
TEST_F(CategoriesPageTest, ANewListKeepsTheTreeItsExpansionAndWhereItIsScrolled) {
  for (int i = 0; i < 30; ++i) {
    const QString name = QStringLiteral("C%1%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 5 == 0 ? ":Sub" : "");
    category(i + 1, name.toUtf8().constData());
  }
  open();
  ASSERT_TRUE(spinUntil([&] { return paths().size() == 36; }));
  click(CategoryControl::toggle, "C05");
  ASSERT_TRUE(spinUntil([&] { return paths().size() == 35; }));
  page->tree().verticalScrollBar()->setValue(300);
  const auto topRow = [&] { return page->model().rowAt(page->tree().indexAt(QPoint(1, 1)))->path; };
  const QString top = topRow();
  const int scrolled = page->tree().verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  const QPersistentModelIndex c12 = row("C12");

  category(31, "C29:New");
  category(32, "C05:Other");
  ASSERT_TRUE(spinUntil([&] { return row("C29:New").isValid(); }));
  EXPECT_TRUE(c12.isValid()) << "the rows that stay are kept";
  EXPECT_EQ(page->tree().verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(topRow(), top);
  EXPECT_FALSE(page->tree().isExpanded(row("C05"))) << "still collapsed";
  EXPECT_TRUE(page->tree().isExpanded(row("C29"))) << "a new parent opens";
  EXPECT_EQ(paths().mid(paths().indexOf("C29")), (QStringList{"C29", "C29:New"}));
}

TEST_F(CategoriesPageTest, TheRowMenusOfferEveryActionOfTheRowAndTheAvailability) {
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Side', 'p2', 1)", "portfolios");
  category(1, "Food");
  open(480);
  ASSERT_TRUE(spinUntil([&] { return subtitle("Food") == "All portfolios"; }));
  const auto menuNamed = [&](const QString& name) {
    QMenu* shown = nullptr;
    spinUntil([&] {
      shown = page->findChild<QMenu*>(name);
      return shown != nullptr && shown->isVisible();
    });
    return QPointer<QMenu>(shown);
  };
  const auto menuTexts = [](const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions()) out << action->text() + (action->isChecked() ? "*" : "");
    return out;
  };

  click(CategoryControl::menu, "Food");
  QPointer<QMenu> menu = menuNamed(QStringLiteral("category-menu-list-Food"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menuTexts(*menu), (QStringList{"Add subcategory", "All portfolios*", "Main only", "Edit", "Delete category"}));
  menu->actions().at(3)->trigger();
  menu->close();
  ASSERT_NE(page->editDialog(), nullptr);
  EXPECT_EQ(page->editDialog()->category().id, 1);
  page->editDialog()->reject();
  ASSERT_TRUE(spinUntil([&] { return page->editDialog() == nullptr; }));

  window.resize(900, 520);
  ASSERT_TRUE(spinUntil([&] { return !control(CategoryControl::available, "Food").isNull(); }));
  click(CategoryControl::available, "Food");
  QPointer<QMenu> available = menuNamed(QStringLiteral("category-available-menu-Food"));
  ASSERT_NE(available, nullptr);
  EXPECT_EQ(menuTexts(*available), (QStringList{"All portfolios*", "Main only"}));
  available->actions().at(1)->trigger();
  available->close();
  ASSERT_TRUE(spinUntil([&] { return stored("portfolio_id", 1) == "1"; }));
  EXPECT_TRUE(spinUntil([&] { return subtitle("Food") == "Main only"; }));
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
  click(CategoryControl::remove, "Food");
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
