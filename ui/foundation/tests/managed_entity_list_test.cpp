#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "screenshots.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "app/text/app_localizations.h"
#include "ui/foundation/tests/finished_future.h"

namespace pv {
namespace {

using testsupport::finishedFuture;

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
  ManagedEntityList list(payeeParts(kPayees));
  list.resize(700, 400);
  list.show();
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("entity-subtitle-1"))->text(), QStringLiteral("All portfolios"));
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("entity-subtitle-2"))->text(),
            QStringLiteral("Household only  \u00B7  Inactive"));
  EXPECT_EQ(list.findChild<QWidget*>(QStringLiteral("entity-row-2"))->property("selected").toBool(), true);
  EXPECT_EQ(list.findChild<QWidget*>(QStringLiteral("entity-row-1"))->property("selected").toBool(), false);
  EXPECT_EQ(list.findChild<QWidget*>(QStringLiteral("entity-row-1"))->accessibleName(), QStringLiteral("Coffee"));

  list.findChild<QToolButton*>(QStringLiteral("entity-select-1"))->click();
  EXPECT_EQ(toggled, std::vector<qint64>{1});
  auto* remove = list.findChild<QToolButton*>(QStringLiteral("entity-delete-2"));
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete payee"));
  remove->click();
  EXPECT_EQ(deleted, std::vector<qint64>{2});

  const struct {
    const char* button;
    int entry;
    std::pair<qint64, std::optional<qint64>> call;
    bool checked;  // the entry's check before the choice
  } menus[] = {{"entity-portfolio-1", 1, {1, 3}, false}, {"entity-portfolio-2", 1, {2, 3}, true},
               {"entity-portfolio-2", 0, {2, std::nullopt}, false}};
  for (const auto& m : menus) {
    SCOPED_TRACE(m.button);
    QMenu* menu = list.findChild<QToolButton*>(QString::fromLatin1(m.button))->menu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("All portfolios"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Household only"));
    EXPECT_EQ(menu->actions().at(m.entry)->isChecked(), m.checked);
    menu->actions().at(m.entry)->trigger();
    EXPECT_EQ(scoped.back(), m.call);
  }

  ManagedEntityListParts single = payeeParts(kPayees);
  single.showPortfolios = false;
  list.setParts(single);
  EXPECT_EQ(list.findChild<QToolButton*>(QStringLiteral("entity-portfolio-1")), nullptr);
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("entity-subtitle-1")), nullptr) << "no parts, no subtitle";
}

TEST_F(ManagedEntityListTest, RenameAndAddTakeOnlyANewTrimmedName) {
  ManagedEntityList list(payeeParts(kPayees));
  list.resize(700, 400);
  list.show();
  auto* rename = list.findChild<QPushButton*>(QStringLiteral("entity-rename-1"));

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
    rename->click();
    EXPECT_EQ(seenTitle, QStringLiteral("Rename payee"));
    EXPECT_EQ(seenText, QStringLiteral("Coffee"));
    if (c.renamedTo.has_value()) {
      EXPECT_EQ(renamed, (std::vector<std::pair<qint64, QString>>{{1, *c.renamedTo}}));
    } else {
      EXPECT_TRUE(renamed.empty());
    }
  }

  answerNextNameDialog(QStringLiteral("Bread"));
  QTest::mouseClick(list.findChild<QWidget*>(QStringLiteral("entity-row-2")), Qt::LeftButton, {}, QPoint(300, 10));
  EXPECT_EQ(renamed.back(), (std::pair<qint64, QString>{2, QStringLiteral("Bread")})) << "tapping the row renames";

  answerNextNameDialog(QStringLiteral("  "));
  list.findChild<QPushButton*>(QStringLiteral("entity-add"))->click();
  EXPECT_EQ(seenTitle, QStringLiteral("Add payee"));
  EXPECT_EQ(seenText, QString());
  answerNextNameDialog(QStringLiteral(" Deli "));
  list.add();
  EXPECT_EQ(added, QStringList{QStringLiteral("Deli")});
}

// A portfolio's name is the user's: its ampersand is drawn, not taken as a
// mnemonic marker.
TEST_F(ManagedEntityListTest, APortfolioNameWithAnAmpersandIsDrawnAsWritten) {
  ManagedEntityListParts parts = payeeParts(kPayees);
  parts.activePortfolioName = QStringLiteral("Bills & Co");
  ManagedEntityList list(std::move(parts));
  list.show();
  auto* only = list.findChild<QAction*>(QStringLiteral("entity-portfolio-only"));
  ASSERT_NE(only, nullptr);
  auto* menu = qobject_cast<QMenu*>(only->parent());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(testsupport::drawnText(*menu, *only), QStringLiteral("Bills & Co only"));
  EXPECT_FALSE(testsupport::grabsMnemonic(only->text()));
}

}  // namespace
}  // namespace pv
