#include "ui/lists/tags/tags_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "database/schema/tag_color.h"
#include "ui/foundation/tests/painted_controls.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/tags/tag_form_dialog.h"
#include "ui/lists/tags/tag_list_model.h"
#include "ui/lists/tags/tag_row_delegate.h"
#include "ui/lists/tests/list_page_fixture.h"
#include "ui/lists/tests/named_children.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::click;
using testsupport::find;
using testsupport::onNextModal;
using testsupport::spinUntil;

class TagsPageTest : public ::testing::Test, public testsupport::ListPageFixture {
 protected:
  TagsPage* open() {
    openDocument();
    return show(new TagsPage(container));
  }
  static QString count(const TagsPage& page) {
    const auto* label = find<QLabel>(page, u"tags-count"_s);
    return label != nullptr && label->isVisibleTo(&page) ? label->text() : QString();
  }
  static std::optional<quint32> dot(const TagsPage& page, qint64 id) {
    const QModelIndex row = page.model().indexOfId(id);
    if (!row.isValid()) return std::nullopt;
    return row.data(TagListModel::kColourRole).value<quint32>();
  }
  static void press(TagsPage& page, qint64 id, TagControl control) {
    testsupport::clickControl(page.list(), page.rows(), page.model().indexOfId(id), control);
  }
  // The form once it is up, the page's own dialog.
  static TagFormDialog* form(const TagsPage& page) {
    TagFormDialog* shown = nullptr;
    spinUntil([&] {
      for (TagFormDialog* made : page.findChildren<TagFormDialog*>(u"tagFormDialog"_s)) {
        if (made->isVisible()) shown = made;
      }
      return shown != nullptr;
    });
    return shown;
  }
  QString tagRows() {
    return testing::describedRows(*db, u"SELECT id, name, color FROM tags ORDER BY id"_s).join(u" | "_s);
  }
  static std::vector<ColorSwatch*> chosen(const TagFormDialog& dialog) {
    std::vector<ColorSwatch*> on;
    for (std::size_t i = 0; i < kTagPalette.size(); ++i) {
      auto* swatch = static_cast<ColorSwatch*>(find<QAbstractButton>(dialog, u"tag-swatch-choice-"_s + QString::number(i)));
      if (swatch->isChecked()) on.push_back(swatch);
    }
    return on;
  }
};

TEST_F(TagsPageTest, ADocumentWithoutTagsShowsTheEmptyView) {
  TagsPage* page = open();
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"0 tags"_s; }));
  EXPECT_TRUE(find(*page, u"tags-empty"_s)->isVisibleTo(page));
  EXPECT_EQ(find<QLabel>(*page, u"tags-empty-title"_s)->text(), u"No tags yet"_s);
  testsupport::saveScreenshot(*window, u"tags_page_empty"_s);
}

TEST_F(TagsPageTest, StoredColoursAreShownAndSavedInTheirCurrentForm) {
  // 0x0000FF in the legacy order is pure red; 0 is the default grey.
  exec("INSERT INTO tags (id, name, color, uid) VALUES (1, 'Work', 255, 'g1'), (2, 'Home', 0, 'g2'), "
       "(3, 'Trip', 4281236786, 'g3')");
  TagsPage* page = open();
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"3 tags"_s; }));
  EXPECT_EQ(dot(*page, 1), 0xFFFF0000U);
  EXPECT_EQ(dot(*page, 2), kDefaultTagColor);
  EXPECT_EQ(dot(*page, 3), 4281236786U);
  testsupport::saveScreenshot(*window, u"tags_page"_s);

  press(*page, 1, TagControl::edit);
  TagFormDialog* legacy = form(*page);
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->windowTitle(), u"Edit tag"_s);
  EXPECT_TRUE(chosen(*legacy).empty());
  EXPECT_EQ(find<QPushButton>(*legacy, u"tag-form-save"_s)->text(), u"Save"_s);
  bool closed = false;
  QObject::connect(legacy, &QDialog::finished, [&closed] { closed = true; });
  click(*legacy, u"tag-form-save"_s);
  ASSERT_TRUE(spinUntil([&] { return closed; }));
  ASSERT_TRUE(spinUntil([&] { return dot(*page, 1) == 0xFFFF0000U && tagRows().startsWith(u"1|'Work'|4294901760"_s); }));

  const QModelIndex home = page->model().indexOfId(2);
  testsupport::clickIn(page->list(), home, [&] { return page->rows().controlRect(home, RowControlsDelegate::kRow); },
                       QPoint(200, 10));
  TagFormDialog* grey = form(*page);
  ASSERT_NE(grey, nullptr);
  click(*grey, u"tag-form-save"_s);
  ASSERT_TRUE(spinUntil([&] { return tagRows().contains(u"2|'Home'|4287137928"_s); }));
}

TEST_F(TagsPageTest, ANewTagNeedsANameAndStartsWithTheFirstColour) {
  TagsPage* page = open();
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"0 tags"_s; }));
  click(*page, u"tags-add"_s);
  TagFormDialog* dialog = form(*page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), u"Add tag"_s);
  EXPECT_EQ(dialog->color(), kTagPalette[0]);
  ASSERT_EQ(chosen(*dialog).size(), 1u);
  EXPECT_EQ(chosen(*dialog).front()->argb(), kTagPalette[0]);
  auto* name = find<QLineEdit>(*dialog, u"tag-form-name"_s);
  // The editor's words (ledger/tests) reach the form's line.
  name->setText(u"   "_s);
  click(*dialog, u"tag-form-save"_s);
  EXPECT_EQ(find<QLabel>(*dialog, u"tag-form-error"_s)->text(), u"Tag name is required."_s);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->saving());
  name->clear();
  QTest::keyClicks(name, u"  Trip  "_s);
  EXPECT_EQ(find<QLabel>(*dialog, u"tag-form-error"_s)->text(), QString());
  click(*dialog, u"tag-swatch-choice-5"_s);
  EXPECT_EQ(dialog->color(), kTagPalette[5]);
  testsupport::saveScreenshot(*dialog, u"tag_form"_s);
  click(*dialog, u"tag-form-save"_s);
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"1 tag"_s; }));
  EXPECT_EQ(tagRows().section(u'|', 1), u"'Trip'|%1"_s.arg(kTagPalette[5]));
}

TEST_F(TagsPageTest, DeletingATagAsksAndTakesItOffItsTransactions) {
  exec("INSERT INTO tags (id, name, color, uid) VALUES (1, 'Work', 4281236786, 'g1'), (2, 'Home', 0, 'g2')");
  exec("INSERT INTO accounts (id, name, uid, portfolio_id) VALUES (1, 'Cash', 'a1', 1)");
  exec("INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) VALUES (1, 1, 0, 0, '1', 't1', 1)");
  exec("INSERT INTO transaction_tags (id, transaction_id, tag_id, uid) VALUES (1, 1, 1, 'l1')");
  TagsPage* page = open();
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"2 tags"_s; }));

  onNextModal([](QWidget& question) {
    EXPECT_EQ(question.windowTitle(), u"Delete tag?"_s);
    EXPECT_EQ(static_cast<QMessageBox&>(question).informativeText(),
              u"\"Work\" will be removed from every transaction it's assigned to. This can't be undone."_s);
    click(question, u"tags-delete-cancel"_s);
  });
  press(*page, 1, TagControl::remove);
  ASSERT_TRUE(spinUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(testing::integerOf(*db, u"SELECT COUNT(*) FROM tags"_s), 2);

  onNextModal([](QWidget& question) { click(question, u"tags-delete-confirm"_s); });
  press(*page, 1, TagControl::remove);
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"1 tag"_s; }));
  EXPECT_EQ(testing::integerOf(*db, u"SELECT COUNT(*) FROM transaction_tags"_s), 0);
  EXPECT_EQ(pendingUndo(), nullptr);
}

// The rows' buttons were reached by Tab and pressed by Space; painted, they
// still are.
TEST_F(TagsPageTest, TabWalksTheRowsButtonsAndSpacePressesTheFocusedOne) {
  exec("INSERT INTO tags (id, name, color, uid) VALUES (1, 'Home', 0, 'g1'), (2, 'Work', 0, 'g2')");
  TagsPage* page = open();
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"2 tags"_s; }));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QListView& list = page->list();
  const QModelIndex home = page->model().indexOfId(1);
  const QModelIndex work = page->model().indexOfId(2);
  const auto focused = [&](const QModelIndex& row) { return page->rows().focusedControl(row); };
  constexpr int edit = static_cast<int>(TagControl::edit);
  constexpr int remove = static_cast<int>(TagControl::remove);

  list.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(spinUntil([&] { return list.hasFocus(); }));
  EXPECT_EQ(focused(home), edit);
  QTest::keyClick(&list, Qt::Key_Tab);
  EXPECT_EQ(focused(home), remove);
  QTest::keyClick(&list, Qt::Key_Tab);
  EXPECT_EQ(focused(work), edit);
  QTest::keyClick(&list, Qt::Key_Backtab);
  EXPECT_EQ(focused(home), remove);
  QTest::keyClick(&list, Qt::Key_Down);  // the same button of the next row
  EXPECT_EQ(focused(work), remove);
  QTest::keyClick(&list, Qt::Key_Backtab);
  EXPECT_EQ(focused(work), edit);

  QTest::keyClick(&list, Qt::Key_Space);
  TagFormDialog* dialog = form(*page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(find<QLineEdit>(*dialog, u"tag-form-name"_s)->text(), u"Work"_s);
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] { return !dialog->isVisible(); }));

  // Past the last button the focus leaves the list.
  list.setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(spinUntil([&] { return list.hasFocus(); }));
  QTest::keyClick(&list, Qt::Key_Tab);
  EXPECT_EQ(focused(work), remove);
  QTest::keyClick(&list, Qt::Key_Tab);
  EXPECT_FALSE(list.hasFocus());
}

// Neither a failed write of the form nor a failed delete went unreported.
TEST_F(TagsPageTest, FailedWritesSayWhyAndGiveTheFormBack) {
  exec("INSERT INTO tags (id, name, color, uid) VALUES (1, 'Work', 0, 'g1')");
  TagsPage* page = open();
  ASSERT_TRUE(spinUntil([&] { return count(*page) == u"1 tag"_s; }));
  exec("CREATE TRIGGER refuse_tags BEFORE INSERT ON tags BEGIN SELECT RAISE(ABORT, 'refused'); END; "
       "CREATE TRIGGER refuse_tag_removal BEFORE DELETE ON tags BEGIN SELECT RAISE(ABORT, 'refused'); END");

  click(*page, u"tags-add"_s);
  TagFormDialog* dialog = form(*page);
  ASSERT_NE(dialog, nullptr);
  find<QLineEdit>(*dialog, u"tag-form-name"_s)->setText(u"Trip"_s);
  click(*dialog, u"tag-form-save"_s);
  ASSERT_TRUE(spinUntil([&] { return !barMessage().isEmpty(); }));
  EXPECT_EQ(barMessage(), u"Something went wrong. Please try again."_s);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->saving());
  EXPECT_TRUE(find<QPushButton>(*dialog, u"tag-form-save"_s)->isEnabled());
  dialog->reject();
  host->hideCurrent();
  ASSERT_TRUE(spinUntil([&] { return barMessage().isEmpty(); }));

  onNextModal([](QWidget& question) { click(question, u"tags-delete-confirm"_s); });
  press(*page, 1, TagControl::remove);
  ASSERT_TRUE(spinUntil([&] { return barMessage() == u"Something went wrong. Please try again."_s; }));
  EXPECT_EQ(count(*page), u"1 tag"_s);
  exec("DROP TRIGGER refuse_tags; DROP TRIGGER refuse_tag_removal");
}

}  // namespace
}  // namespace pv
