#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "screenshots.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/managed_entity_delegate.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/managed_entity_model.h"
#include "app/text/app_localizations.h"
#include "ui/foundation/tests/finished_future.h"
#include "ui/foundation/tests/painted_controls.h"

namespace pv {
namespace {

using testsupport::finishedFuture;
using testsupport::pressRowControl;
namespace control = entity_control;

// What the row of `id` shows under its name; "<none>" without a subtitle.
QString subtitleOf(const ManagedEntityList& list, qint64 id) {
  const std::optional<int> row = list.model().rowOf(id);
  if (!row) return QStringLiteral("<no row>");
  const QVariant subtitle = list.model().index(*row).data(ManagedEntityModel::subtitleRole);
  return subtitle.isValid() ? subtitle.toString() : QStringLiteral("<none>");
}

QVariant rowData(const ManagedEntityList& list, qint64 id, int role) {
  const std::optional<int> row = list.model().rowOf(id);
  return row ? list.model().index(*row).data(role) : QVariant();
}

// The menu the list opened last under that name.
QMenu* openMenu(const ManagedEntityList& list, const char* name) {
  auto* menu = list.findChild<QMenu*>(QString::fromLatin1(name));
  return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

class ManagedEntityListTest : public ::testing::Test {
 protected:
  ManagedEntityListParts payeeParts(std::vector<ManagedEntity> entities) {
    return {.addLabel = QStringLiteral("Add payee"),
            .emptyTitle = QStringLiteral("No payees yet"),
            .deleteTooltip = QStringLiteral("Delete payee"),
            .renameTitle = QStringLiteral("Rename payee"),
            .countText = [](int n) { return l10nOf(nullptr)->payeesCount(n); },
            .icon = symbolIcon(Symbol::store, Qt::darkCyan),
            .nameHelper = QStringLiteral("A store, person, or company"),
            .entities = std::move(entities),
            .showPortfolios = true,
            .activePortfolioId = 3,
            .activePortfolioName = QStringLiteral("Household"),
            .onAdd = [this](const QString& name) {
              added.append(name);
              return finishedFuture();
            },
            .onRename = [this](qint64 id, const QString& name) {
              renamed.emplace_back(id, name);
              return finishedFuture();
            },
            .onSetPortfolio = [this](qint64 id, std::optional<qint64> portfolio) {
              scoped.emplace_back(id, portfolio);
              return finishedFuture();
            },
            .subtitleOf = [](const ManagedEntity& e) -> std::optional<QString> {
              if (e.inactive) return QStringLiteral("Inactive");
              return std::nullopt;
            },
            .onDelete = [this](const ManagedEntity& e) { deleted.push_back(e.id); },
            .header = [] {
              auto* filter = new QPushButton(QStringLiteral("View trash"));
              filter->setObjectName(QStringLiteral("page-trash"));
              return filter;
            },
            .selectedIds = {2},
            .onToggleSelected = [this](qint64 id) { toggled.push_back(id); }};
  }

  // Answers the next name dialog with `text` (Save) or cancels it (none),
  // remembering its title and the text it opened with.
  void answerNextNameDialog(std::optional<QString> text) {
    QTimer::singleShot(0, [this, text] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      seenTitle = dialog->windowTitle();
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("name-dialog-field"));
      seenText = field->text();
      if (!text.has_value()) {
        dialog->findChild<QPushButton*>(QStringLiteral("name-dialog-cancel"))->click();
        return;
      }
      field->setText(*text);
      QTest::keyClick(field, Qt::Key_Return);
    });
  }

  const std::vector<ManagedEntity> kPayees{{1, QStringLiteral("Coffee"), std::nullopt, false},
                                           {2, QStringLiteral("Bakery"), 3, true}};
  QStringList added;
  std::vector<std::pair<qint64, QString>> renamed;
  std::vector<std::pair<qint64, std::optional<qint64>>> scoped;
  std::vector<qint64> deleted, toggled;
  std::vector<std::pair<qint64, QString>> actions;
  QString seenTitle, seenText;
};

TEST_F(ManagedEntityListTest, NoEntitiesShowTheEmptyStateTheCountAndTheAddButton) {
  ManagedEntityList list(payeeParts({}));
  list.resize(600, 400);
  list.show();
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("entity-count"))->text(), QStringLiteral("0 payees"));
  EXPECT_TRUE(list.findChild<QPushButton*>(QStringLiteral("entity-add"))->isVisible());
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("entity-empty-title"))->text(), QStringLiteral("No payees yet"));
  EXPECT_NE(list.findChild<QWidget*>(QStringLiteral("entity-empty")), nullptr);
  testsupport::saveScreenshot(list, QStringLiteral("managed_entity_list_empty"));
}

TEST_F(ManagedEntityListTest, TheHeaderIsOneRowFrom480PixelsAndWrapsBelow) {
  ManagedEntityList list(payeeParts(kPayees));
  list.show();
  const auto* count = list.findChild<QLabel*>(QStringLiteral("entity-count"));
  const auto* add = list.findChild<QPushButton*>(QStringLiteral("entity-add"));
  const auto* own = list.findChild<QPushButton*>(QStringLiteral("page-trash"));
  const struct {
    int width;
    bool oneRow;
  } cases[] = {{480, true}, {479, false}, {800, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    list.resize(c.width, 400);
    QApplication::processEvents();
    list.findChild<QWidget*>(QStringLiteral("entity-header"))->layout()->activate();
    if (c.oneRow) {
      EXPECT_EQ(count->geometry().center().y(), add->geometry().center().y());
      EXPECT_LT(own->geometry().right(), add->geometry().left()) << "the page's controls stand before the button";
    } else {
      EXPECT_GT(own->geometry().top(), count->geometry().bottom());
      EXPECT_GT(add->geometry().top(), own->geometry().bottom());
    }
  }
  EXPECT_EQ(count->text(), QStringLiteral("2 payees"));
  testsupport::saveScreenshot(list, QStringLiteral("managed_entity_list"));
}

TEST_F(ManagedEntityListTest, RowsShowScopeAndSelectionAndPassEachActionOn) {
  ManagedEntityListParts parts = payeeParts(kPayees);
  parts.actionsOf = [](const ManagedEntity& e) {
    return std::vector<EntityRowAction>{{QStringLiteral("page-details"), QStringLiteral("Details")},
                                        {QStringLiteral("page-activation"),
                                         e.inactive ? QStringLiteral("Reactivate") : QStringLiteral("Deactivate")}};
  };
  parts.onAction = [this](const ManagedEntity& e, const QString& key) { actions.emplace_back(e.id, key); };
  ManagedEntityList list(std::move(parts));
  list.resize(700, 400);
  list.show();
  EXPECT_EQ(subtitleOf(list, 1), QStringLiteral("All portfolios"));
  EXPECT_EQ(subtitleOf(list, 2), QStringLiteral("Household only  \u00B7  Inactive"));
  EXPECT_EQ(rowData(list, 2, ManagedEntityModel::selectedRole).toBool(), true);
  EXPECT_EQ(rowData(list, 1, ManagedEntityModel::selectedRole).toBool(), false);
  EXPECT_EQ(rowData(list, 1, Qt::AccessibleTextRole).toString(), QStringLiteral("Coffee"));

  // Each drawn control, pressed where it is drawn, reaches its own part.
  pressRowControl(list, 1, control::select);
  EXPECT_EQ(toggled, std::vector<qint64>{1});
  pressRowControl(list, 2, control::remove);
  EXPECT_EQ(deleted, std::vector<qint64>{2});
  pressRowControl(list, 2, QStringLiteral("page-activation"));
  pressRowControl(list, 1, QStringLiteral("page-details"));
  EXPECT_EQ(actions, (std::vector<std::pair<qint64, QString>>{{2, QStringLiteral("page-activation")},
                                                              {1, QStringLiteral("page-details")}}));
  EXPECT_TRUE(renamed.empty()) << "a press of a control is no press of the row";
  // A press let go off its control does nothing.
  const QRect remove = list.controlRect(1, QString::fromUtf16(control::remove));
  QTest::mousePress(list.view().viewport(), Qt::LeftButton, {}, remove.center());
  QTest::mouseRelease(list.view().viewport(), Qt::LeftButton, {}, remove.topLeft() - QPoint(4, 0));
  EXPECT_EQ(deleted, std::vector<qint64>{2});

  const struct {
    qint64 id;
    int entry;
    std::pair<qint64, std::optional<qint64>> call;
    bool checked;  // the entry's check before the choice
  } menus[] = {{1, 1, {1, 3}, false}, {2, 1, {2, 3}, true}, {2, 0, {2, std::nullopt}, false}};
  for (const auto& m : menus) {
    SCOPED_TRACE(m.id);
    pressRowControl(list, m.id, control::portfolio);
    QMenu* menu = openMenu(list, "entity-portfolio-menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("All portfolios"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Household only"));
    EXPECT_EQ(menu->actions().at(m.entry)->isChecked(), m.checked);
    menu->actions().at(m.entry)->trigger();
    menu->hide();
    EXPECT_EQ(scoped.back(), m.call);
  }

  ManagedEntityListParts single = payeeParts(kPayees);
  single.showPortfolios = false;
  list.setParts(single);
  EXPECT_TRUE(list.controlRect(1, QString::fromUtf16(control::portfolio)).isEmpty());
  EXPECT_TRUE(list.controlRect(1, QStringLiteral("page-details")).isEmpty()) << "no actions without their part";
  EXPECT_EQ(subtitleOf(list, 1), QStringLiteral("<none>")) << "no parts, no subtitle";
  EXPECT_EQ(subtitleOf(list, 2), QStringLiteral("Inactive"));
}

TEST_F(ManagedEntityListTest, RenameAndAddTakeOnlyANewTrimmedName) {
  ManagedEntityList list(payeeParts(kPayees));
  list.resize(700, 400);
  list.show();

  const struct {
    std::optional<QString> answer;
    std::optional<QString> renamedTo;
  } cases[] = {{QStringLiteral("  Coffee  "), std::nullopt},  // only spaces differ: unchanged
               {QStringLiteral("   "), std::nullopt},
               {std::nullopt, std::nullopt},
               {QStringLiteral("coffee"), QStringLiteral("coffee")},
               {QStringLiteral(" Café Nero "), QStringLiteral("Café Nero")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.value_or(QStringLiteral("(cancel)")).toStdString());
    renamed.clear();
    answerNextNameDialog(c.answer);
    pressRowControl(list, 1, control::rename);
    EXPECT_EQ(seenTitle, QStringLiteral("Rename payee"));
    EXPECT_EQ(seenText, QStringLiteral("Coffee"));
    if (c.renamedTo.has_value()) {
      EXPECT_EQ(renamed, (std::vector<std::pair<qint64, QString>>{{1, *c.renamedTo}}));
    } else {
      EXPECT_TRUE(renamed.empty());
    }
  }

  answerNextNameDialog(QStringLiteral("Bread"));
  pressRowControl(list, 2, control::row);
  EXPECT_EQ(renamed.back(), (std::pair<qint64, QString>{2, QStringLiteral("Bread")})) << "tapping the row renames";

  answerNextNameDialog(QStringLiteral("  "));
  list.findChild<QPushButton*>(QStringLiteral("entity-add"))->click();
  EXPECT_EQ(seenTitle, QStringLiteral("Add payee"));
  EXPECT_EQ(seenText, QString());
  answerNextNameDialog(QStringLiteral(" Deli "));
  list.add();
  EXPECT_EQ(added, QStringList{QStringLiteral("Deli")});
}

TEST_F(ManagedEntityListTest, TheKeysPressTheCurrentRowsControls) {
  ManagedEntityList list(payeeParts(kPayees));
  list.resize(700, 400);
  list.show();
  QListView& view = list.view();
  view.setFocus();
  view.setCurrentIndex(list.model().index(1));
  QTest::keyClick(&view, Qt::Key_Space);
  QTest::keyClick(&view, Qt::Key_Delete);
  EXPECT_EQ(toggled, std::vector<qint64>{2});
  EXPECT_EQ(deleted, std::vector<qint64>{2});
  answerNextNameDialog(QStringLiteral("Rolls"));
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(renamed, (std::vector<std::pair<qint64, QString>>{{2, QStringLiteral("Rolls")}}));

  // The menu key reaches the buttons that have no key of their own.
  QTest::keyClick(&view, Qt::Key_Up);
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
  QApplication::sendEvent(&view, &menuKey);
  QMenu* menu = openMenu(list, "entity-row-menu");
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (const QAction* entry : menu->actions()) entries << entry->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("Delete payee"), QStringLiteral("Available in"),
                                  QStringLiteral("Rename")}));
  menu->actions().at(0)->trigger();
  menu->hide();
  EXPECT_EQ(deleted, (std::vector<qint64>{2, 1}));
}

// The page gives every part again on each change: the view, its scroll
// position and its rows stay, and the rows that changed are drawn anew.
TEST_F(ManagedEntityListTest, NewPartsKeepTheViewAndItsPlace) {
  std::vector<ManagedEntity> many;
  for (qint64 id = 1; id <= 300; ++id) many.push_back({id, QStringLiteral("Payee %1").arg(id, 3, 10, QChar(u'0'))});
  ManagedEntityListParts parts = payeeParts(many);
  parts.showPortfolios = false;
  parts.subtitleOf = [](const ManagedEntity&) { return std::nullopt; };
  ManagedEntityList list(parts);
  QAbstractItemModelTester tester(list.view().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  list.resize(700, 400);
  list.show();
  QListView* const view = &list.view();
  ASSERT_TRUE(list.controlRect(150, QString::fromUtf16(control::rename)).isValid());
  const int scrolled = view->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  const int rowHeight = view->visualRect(list.model().index(149)).height();

  // Far below the rows shown: one payee more, one gone, one renamed.
  many.insert(many.begin() + 250, {1000, QStringLiteral("Payee 250a")});
  std::erase_if(many, [](const ManagedEntity& e) { return e.id == 281; });
  many[149].name = QStringLiteral("Payee 150 renamed");
  parts.entities = many;
  list.setParts(parts);
  EXPECT_EQ(&list.view(), view);
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(list.model().rowCount(), 300);
  EXPECT_EQ(rowData(list, 150, Qt::DisplayRole).toString(), QStringLiteral("Payee 150 renamed"));
  EXPECT_EQ(list.model().rowOf(1000), 250);
  EXPECT_FALSE(list.model().rowOf(281).has_value());

  // A subtitle alone makes its row taller and moves the rows below.
  parts.subtitleOf = [](const ManagedEntity& e) -> std::optional<QString> {
    if (e.id == 150) return QStringLiteral("Default category: Food");
    return std::nullopt;
  };
  list.setParts(parts);
  const QRect grown = view->visualRect(list.model().index(149));
  EXPECT_GT(grown.height(), rowHeight) << "room for the new subtitle";
  EXPECT_EQ(view->visualRect(list.model().index(150)).top(), grown.bottom() + 1) << "the rows below make room";
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);

  // Every payee gone: the empty state in place of the rows, and back.
  parts.entities.clear();
  list.setParts(parts);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(list.findChild<QWidget*>(QStringLiteral("entity-empty"))->isVisible());
  parts.entities = many;
  list.setParts(parts);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(list.model().rowCount(), 300);
}

// The model replaces only the rows between the unchanged head and tail.
TEST(ManagedEntityModel, ReplacesOnlyTheStretchThatChanged) {
  const auto rows = [](std::initializer_list<qint64> ids) {
    std::vector<EntityRow> made;
    for (qint64 id : ids) made.push_back({.entity = {id, QString::number(id)}});
    return made;
  };
  const struct {
    const char* what;
    std::vector<EntityRow> before, after;
    QString told;  // removals (-first..last), insertions (+first..last), changes (~first..last)
  } cases[] = {
      {"one in the middle", rows({1, 2, 3}), rows({1, 4, 2, 3}), QStringLiteral("+1..1")},
      {"one gone", rows({1, 2, 3}), rows({1, 3}), QStringLiteral("-1..1")},
      {"a new first", rows({2, 3}), rows({1, 2, 3}), QStringLiteral("+0..0")},
      {"all replaced", rows({1, 2}), rows({3}), QStringLiteral("-0..1 +0..0")},
      {"the same", rows({1, 2, 3}), rows({1, 2, 3}), QString()},
      {"moved by a rename", rows({1, 2, 3, 4}), rows({1, 3, 2, 4}), QStringLiteral("-1..2 +1..2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ManagedEntityModel model;
    model.setRows(c.before);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList told;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
      told << QStringLiteral("-%1..%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
      told << QStringLiteral("+%1..%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
      told << QStringLiteral("~%1..%2").arg(from.row()).arg(to.row());
    });
    EXPECT_FALSE(model.setRows(c.after));
    EXPECT_EQ(told.join(u' '), c.told);
    EXPECT_EQ(model.rows(), c.after);
  }

  // A kept row that looks different is told as changed, and one that gains
  // a subtitle changes its height.
  ManagedEntityModel model;
  model.setRows(rows({1, 2, 3}));
  std::vector<EntityRow> next = rows({1, 2, 3});
  next[1].selected = true;
  next[2].subtitle = QStringLiteral("Inactive");
  QStringList told;
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
    told << QStringLiteral("~%1..%2").arg(from.row()).arg(to.row());
  });
  EXPECT_TRUE(model.setRows(next));
  EXPECT_EQ(told, QStringList{QStringLiteral("~1..2")});
  EXPECT_EQ(model.index(2).data(ManagedEntityModel::subtitleRole).toString(), QStringLiteral("Inactive"));
  EXPECT_EQ(model.index(1).data(ManagedEntityModel::selectedRole).toBool(), true);
}

// An inactive entity's name is drawn in the muted colour.
TEST_F(ManagedEntityListTest, AnInactiveNameIsDrawnMuted) {
  ManagedEntityList list(payeeParts(kPayees));
  QPalette inks = list.palette();
  inks.setColor(QPalette::WindowText, Qt::black);
  inks.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
  list.setPalette(inks);
  list.resize(700, 400);
  list.show();
  const QImage drawn = list.view().viewport()->grab().toImage();
  // The darkest point of the name's line: the ink the name is drawn in.
  const auto nameInk = [&](qint64 id) {
    const QRect toggle = list.controlRect(id, QString::fromUtf16(control::select));
    const QRect remove = list.controlRect(id, QString::fromUtf16(control::remove));
    const QRect body = list.controlRect(id, QString::fromUtf16(control::row));
    int darkest = 255;
    for (int y = body.top(); y < body.center().y(); ++y) {
      for (int x = toggle.right() + 4; x < remove.left() - 4; ++x) darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
    }
    return darkest;
  };
  EXPECT_LT(nameInk(1), 24);
  EXPECT_NEAR(nameInk(2), 0x80, 16);
}

// A portfolio's name is the user's: its ampersand is drawn, not taken as a
// mnemonic marker.
TEST_F(ManagedEntityListTest, APortfolioNameWithAnAmpersandIsDrawnAsWritten) {
  ManagedEntityListParts parts = payeeParts(kPayees);
  parts.activePortfolioName = QStringLiteral("Bills & Co");
  ManagedEntityList list(std::move(parts));
  list.resize(700, 400);
  list.show();
  pressRowControl(list, 1, control::portfolio);
  auto* only = list.findChild<QAction*>(QStringLiteral("entity-portfolio-only"));
  ASSERT_NE(only, nullptr);
  auto* menu = qobject_cast<QMenu*>(only->parent());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(testsupport::drawnText(*menu, *only), QStringLiteral("Bills & Co only"));
  EXPECT_FALSE(testsupport::grabsMnemonic(only->text()));
}

}  // namespace
}  // namespace pv
