// The names of the document on the list pages, read back as they are
// painted: a name that looks like markup is painted as written, a long one
// is cut with an ellipsis to the room its row has and the row's buttons stay
// in view, and a name longer than the data's rule is refused where it is
// typed, with nothing written.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

#include "app/state/undo_stack.h"
#include "core/validation.h"
#include "database/tables/payees_table.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/managed_entity_model.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/banks/bank_list_model.h"
#include "ui/lists/banks/bank_row_delegate.h"
#include "ui/lists/banks/banks_page.h"
#include "ui/lists/categories/categories_page.h"
#include "ui/lists/categories/category_row_delegate.h"
#include "ui/lists/categories/category_tree_model.h"
#include "ui/lists/payees/default_category_dialog.h"
#include "ui/lists/payees/payee_details_dialog.h"
#include "ui/lists/payees/payees_page.h"
#include "ui/lists/tags/tag_list_model.h"
#include "ui/lists/tags/tag_row_delegate.h"
#include "ui/lists/tags/tags_page.h"
#include "ui/lists/tests/list_page_fixture.h"
#include "ui/lists/tests/lists_fixture.h"
#include "ui/lists/tests/named_children.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::onNextModal;
using testsupport::paintsMarkupRead;
using testsupport::paintsWhole;
using testsupport::paintedTexts;
using testsupport::spinUntil;

const QString& kMarkup = testsupport::kMarkupName;
// No blank to break it at: only an ellipsis keeps it in its row.
const QString kLong = QString(180, u'W');

// One payee, category, tag and bank of the given name; the payee is used by
// a transaction.
class DrawnNamesTest : public testsupport::ListsFixture {
 protected:
  void seed(const QString& name) {
    const QString quoted = u"'"_s + QString(name).replace(u"'"_s, u"''"_s) + u"'"_s;
    exec(u"INSERT INTO accounts (id, name, uid, portfolio_id, updated_at) VALUES (1, 'Cash', 'a1', 1, 1)"_s);
    exec(u"INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES (1, %1, 1, 'y1', 1)"_s.arg(quoted));
    exec(u"INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES (1, %1, '0', 'c1', 1)"_s.arg(quoted));
    exec(u"INSERT INTO tags (id, name, uid, updated_at) VALUES (1, %1, 't1', 1)"_s.arg(quoted));
    exec(u"INSERT INTO banks (id, name, uid, updated_at) VALUES (1, %1, 'b1', 1)"_s.arg(quoted));
    exec(u"INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, updated_at) VALUES "
         u"(1, 1, 0, 0, '1', 1, 'x1', 1)"_s);
    showDocument();
  }

  // A fresh window for each page.
  template <class Page>
  Page& show(Page* page) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(page);
    (void)new SnackBarHost(window.get(), clock);
    window->resize(640, 480);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *page;
  }

  // The rects of a row's buttons, in its view's viewport; none while the
  // row is not listed.
  struct Listed {
    QAbstractItemView* view = nullptr;
    std::vector<QRect> buttons;
  };

  // Each page: opened with the seeded names, and where its row's buttons are.
  struct Screen {
    const char* name;
    std::function<QWidget*(DrawnNamesTest&)> open;
    std::function<Listed(QWidget&)> row;
  };
  static std::vector<Screen> screens() {
    const auto controlsOf = [](QAbstractItemView& view, const RowControlsDelegate& rows, const QModelIndex& at) {
      Listed listed{&view, {}};
      if (!at.isValid()) return listed;
      for (const RowControlsDelegate::Control& each : rows.controlsAt(at)) listed.buttons.push_back(each.rect);
      return listed;
    };
    return {
        {"payees", [](DrawnNamesTest& t) -> QWidget* { return &t.show(new PayeesPage(t.container)); },
         [](QWidget& page) {
           auto& list = *dynamic_cast<ManagedEntityList*>(testsupport::find(page, u"payees-list"_s));
           Listed listed{&list.view(), {}};
           if (!list.model().rowOf(1)) return listed;
           for (const char16_t* control : {entity_control::select, entity_control::remove, entity_control::rename}) {
             listed.buttons.push_back(list.controlRect(1, QString::fromUtf16(control)));
           }
           return listed;
         }},
        {"categories", [](DrawnNamesTest& t) -> QWidget* { return &t.show(new CategoriesPage(t.container)); },
         [controlsOf](QWidget& page) {
           auto& shown = dynamic_cast<CategoriesPage&>(page);
           QModelIndex at = shown.model().index(0, 0);
           return controlsOf(shown.tree(), shown.rows(), at);
         }},
        {"tags", [](DrawnNamesTest& t) -> QWidget* { return &t.show(new TagsPage(t.container)); },
         [controlsOf](QWidget& page) {
           auto& shown = dynamic_cast<TagsPage&>(page);
           return controlsOf(shown.list(), shown.rows(), shown.model().indexOfId(1));
         }},
        {"banks", [](DrawnNamesTest& t) -> QWidget* { return &t.show(new BanksPage(t.container)); },
         [controlsOf](QWidget& page) {
           auto& shown = dynamic_cast<BanksPage&>(page);
           return controlsOf(shown.list(), shown.rows(), shown.model().indexOfId(1));
         }},
    };
  }

  std::unique_ptr<QWidget> window;
};

TEST_F(DrawnNamesTest, AMarkupNameIsPaintedAsWrittenOnEveryListPage) {
  seed(kMarkup);
  for (const Screen& screen : screens()) {
    SCOPED_TRACE(screen.name);
    QWidget* page = screen.open(*this);
    ASSERT_TRUE(spinUntil([&] { return !screen.row(*page).buttons.empty(); }));
    EXPECT_TRUE(spinUntil([&] { return paintsWhole(*window, kMarkup); }))
        << paintedTexts(*window).join(u" | "_s).toStdString();
    EXPECT_FALSE(paintsMarkupRead(*window));
    testsupport::saveScreenshot(*window, u"markup_name_"_s + QString::fromLatin1(screen.name));
  }
}

TEST_F(DrawnNamesTest, ALongNameIsCutToItsRowAndTheRowsButtonsStayInView) {
  seed(kLong);
  for (const Screen& screen : screens()) {
    SCOPED_TRACE(screen.name);
    QWidget* page = screen.open(*this);
    ASSERT_TRUE(spinUntil([&] { return !screen.row(*page).buttons.empty(); }));
    const auto cut = [&] {
      for (const QString& run : paintedTexts(*window)) {
        if (run.startsWith(u"WWW"_s) && run.endsWith(u'\u2026') && run.size() < kLong.size()) return true;
      }
      return false;
    };
    EXPECT_TRUE(spinUntil(cut)) << paintedTexts(*window).join(u" | "_s).toStdString();
    const Listed listed = screen.row(*page);
    const QRect room = listed.view->viewport()->rect();
    for (const QRect& button : listed.buttons) {
      EXPECT_FALSE(button.isEmpty());
      EXPECT_TRUE(room.contains(button)) << button.x() << "," << button.y() << " " << button.width() << "x"
                                         << button.height() << " outside " << room.width();
    }
    testsupport::saveScreenshot(*window, u"long_name_"_s + QString::fromLatin1(screen.name));
  }
}

// Dialogs of the payees page that name the payee.
TEST_F(DrawnNamesTest, ThePayeeDialogsPaintItsMarkupNameAsWritten) {
  QWidget parent;
  DefaultCategoryDialog category(kMarkup, kMarkup, {kMarkup}, &parent);
  category.show();
  EXPECT_FALSE(paintsMarkupRead(category)) << paintedTexts(category).join(u" | "_s).toStdString();
  EXPECT_TRUE(paintsWhole(category, kMarkup));  // the field's current name
  Payee payee;
  payee.id = 1;
  payee.name = kMarkup;
  PayeeDetailsDialog details(container, payee, &parent);
  details.show();
  EXPECT_FALSE(paintsMarkupRead(details)) << paintedTexts(details).join(u" | "_s).toStdString();
}

class PayeeNamesTest : public ::testing::Test, public testsupport::ListPageFixture {
 protected:
  PayeeNamesTest() {
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, updated_at) VALUES (1, 'Cash', 'a1', 1, 1)");
    exec("INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES "
         "(1, '<b>bold</b> & <img src=x>', 1, 'y1', 1), (2, 'Florist', 1, 'y2', 1)");
    exec("INSERT INTO transactions (id, account_id, date, type, amount, payee_id, uid, updated_at) VALUES "
         "(1, 1, 0, 0, '1', 1, 't1', 1), (2, 1, 0, 0, '1', 1, 't2', 1)");
    exec("INSERT INTO scheduled_transactions (id, account_id, type, amount, payee_id, frequency_code, anchor_date, "
         "next_date, uid, updated_at) VALUES (1, 1, 0, '1', 1, 4, 0, 0, 's1', 1)");
    openDocument();
  }
  PayeesPage* open() {
    PayeesPage* page = show(new PayeesPage(container));
    EXPECT_TRUE(spinUntil([&] { return list(*page).model().rowCount() == 2; }));
    return page;
  }
  static ManagedEntityList& list(const PayeesPage& page) {
    return *dynamic_cast<ManagedEntityList*>(testsupport::find(page, u"payees-list"_s));
  }
  QString cell(const char* sql) { return testing::textOf(*db, QString::fromUtf8(sql)).value_or(u"<null>"_s); }
};

// A deleted payee goes to the trash at once; its undo names it as written.
TEST_F(PayeeNamesTest, ADeletedPayeesUndoNamesItAsWritten) {
  PayeesPage* page = open();
  testsupport::pressRowControl(list(*page), 1, entity_control::remove);
  ASSERT_TRUE(spinUntil([&] { return pendingUndo() != nullptr; }));
  EXPECT_EQ(pendingUndo()->singleUndoLabel, kMarkup + u" moved to trash"_s);
  EXPECT_EQ(cell("SELECT deleted_at IS NOT NULL FROM payees WHERE id = 1"), u"1"_s);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The list's add and rename, and the default category's new name: the
// data's text rule refuses a name past it in the dialog, which stays open.
TEST_F(PayeeNamesTest, ANameOverTheRuleIsRefusedWhereItIsTypedAndNothingIsWritten) {
  PayeesPage* page = open();
  const int most = TextRule{}.max;
  const QString over(most + 1, u'x');
  const QString fits(most, u'y');

  struct Case {
    const char* name;
    std::function<void()> start;  // opens the dialog
    QString field, save, error, words;
  };
  const Case cases[] = {
      {"add", [&] { testsupport::click(*page, u"entity-add"_s); }, u"name-dialog-field"_s, u"name-dialog-save"_s,
       u"name-dialog-error"_s, u"Name must be at most %1 characters."_s.arg(most)},
      {"rename", [&] { testsupport::pressRowControl(list(*page), 2, entity_control::rename); }, u"name-dialog-field"_s,
       u"name-dialog-save"_s, u"name-dialog-error"_s, u"Name must be at most %1 characters."_s.arg(most)},
      {"default category", [&] { testsupport::pressRowControl(list(*page), 2, u"payee-default-category"_s); },
       u"payee-default-category-field"_s, u"payee-default-category-save"_s, u"payee-default-category-error"_s,
       u"Category must be at most %1 characters."_s.arg(most)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString refused;
    bool stayed = false;
    onNextModal([&](QWidget& dialog) {
      QPointer<QWidget> shown(&dialog);
      auto* field = testsupport::find<QLineEdit>(dialog, c.field);
      field->setText(over);
      testsupport::click(dialog, c.save);
      stayed = shown && shown->isVisible();
      if (auto* error = testsupport::find<QLabel>(dialog, c.error); error != nullptr && error->isVisible()) {
        refused = error->text();
      }
      field->setText(fits);
      testsupport::click(dialog, c.save);
    });
    c.start();
    ASSERT_TRUE(spinUntil([&] { return !refused.isEmpty() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(refused, c.words);
  }
  // Only the names that fit were stored: a new payee, a rename, a category.
  ASSERT_TRUE(spinUntil([&] { return cell("SELECT COUNT(*) FROM categories") == u"1"_s; }));
  ASSERT_TRUE(spinUntil([&] { return cell("SELECT COUNT(*) FROM payees WHERE length(name) = 200") == u"2"_s; }));
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payees WHERE length(name) > 200"), u"0"_s);
  EXPECT_EQ(cell("SELECT length(name) FROM categories"), u"200"_s);
  EXPECT_EQ(cell("SELECT length(name) FROM payees WHERE id = 2"), u"200"_s);
}

}  // namespace
}  // namespace pv
