#include <gmock/gmock.h>

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "database/schema/setting_keys.h"
#include "report_widgets_fixture.h"
#include "reports/state/favorite_reports_state.h"
#include "reports/state/report_state.h"
#include "reports/tests/fake_favorites_store.h"
#include "ui/reports/favourites/favorite_dialogs.h"

namespace pv {
namespace {

using testsupport::child;
using testsupport::click;
using testsupport::spinUntil;
using testsupport::whenModal;
using ::testing::ElementsAre;

FavoriteReport favorite(const char* name, ReportKind kind = ReportKind::payee,
                        ReportCriteria criteria = startCriteria()) {
  return {QString::fromUtf8(name), kind, std::move(criteria)};
}

QString storedWith(std::initializer_list<const char*> names) {
  FavoriteReports list = FavoriteReportList::empty();
  for (const char* name : names) list = list->add(favorite(name)).first;
  return list->encode();
}

class FavoriteDialogsTest : public ::testing::Test {
 protected:
  FavoriteDialogsTest() { testsupport::ensureApplication(); }

  void use(std::initializer_list<const char*> names) {
    store = std::make_shared<testsupport::FakeFavoritesStore>(storedWith(names));
    container = std::make_unique<StateContainer>(std::vector<Override>{testsupport::fakeFavoritesStore(store)});
    keep = container->listen(favoriteReportsProvider, [](const auto*, const auto&) {});
    EXPECT_TRUE(spinUntil([&] { return container->read(favoriteReportsProvider).hasData(); }));
  }
  QStringList names() { return container->read(favoriteReportsProvider).value()->names(); }
  // Answers the overwrite question that the next submit asks.
  void answerOverwrite(const char* button) {
    whenModal([this, button](QWidget& question) {
      asked = true;
      EXPECT_EQ(question.objectName(), QStringLiteral("favorite-overwrite"));
      click(question, button);
    });
  }

  testsupport::ScopedAppTheme themed{testsupport::reportsLightTheme()};
  std::shared_ptr<testsupport::FakeFavoritesStore> store;
  std::unique_ptr<StateContainer> container;
  StateSubscription keep;
  std::vector<std::exception_ptr> failures;
  bool asked = false;
};

TEST_F(FavoriteDialogsTest, AddingNamesTheReportOnScreenAndAsksBeforeReplacing) {
  use({"Rent", "Food"});
  const ReportCriteria criteria = startCriteria()->copyWith({.text = QStringLiteral("fuel")});
  container->controller(reportCriteriaProvider).set(criteria);
  container->set(selectedReportProvider, ReportKind::payeeByMonth);
  AddFavoriteDialog dialog(*container, [this](std::exception_ptr e) { failures.push_back(e); });
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add report to favorites"));
  auto* field = child<QLineEdit>(dialog, "favorite-name-field");
  auto* error = child<QLabel>(dialog, "favorite-name-error");

  // Blank: the message stays, even while typing.
  field->setText(QStringLiteral("   "));
  click(dialog, "favorite-ok");
  ASSERT_TRUE(spinUntil([&] { return !dialog.busy(); }));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("Report name cannot be empty!"));
  QTest::keyClicks(field, QStringLiteral("x"));
  EXPECT_TRUE(error->isVisible());
  // Choosing a name from the drop-down clears it.
  auto* choices = child<QToolButton>(dialog, "favorite-name-choices");
  ASSERT_TRUE(choices->isVisible());
  ASSERT_EQ(choices->menu()->actions().size(), 2);
  choices->menu()->actions().at(0)->trigger();
  EXPECT_EQ(field->text(), QStringLiteral("Rent"));
  EXPECT_FALSE(error->isVisible());
  testsupport::saveScreenshot(dialog, QStringLiteral("favorite_add_dialog"));

  // An existing name: "No" leaves everything as it was and the dialog open.
  answerOverwrite("favorite-overwrite-no");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return asked && !dialog.busy(); }));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(field->text(), QStringLiteral("Rent"));
  EXPECT_TRUE(store->writes.empty());

  // "Yes" replaces it in place with the report on screen and closes.
  asked = false;
  answerOverwrite("favorite-overwrite-yes");
  click(dialog, "favorite-ok");
  ASSERT_TRUE(spinUntil([&] { return asked && !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_THAT(names(), ElementsAre("Rent", "Food"));
  const FavoriteReport replaced = container->read(favoriteReportsProvider).value()->favorites()[0];
  EXPECT_EQ(replaced.kind, ReportKind::payeeByMonth);
  EXPECT_EQ(replaced.criteria, criteria);
  EXPECT_EQ(store->writes.size(), 1u);
  EXPECT_TRUE(failures.empty());
}

TEST_F(FavoriteDialogsTest, ASecondOkSavesOnceAndAFailedSaveKeepsTheDialog) {
  use({});
  store->holdWrites = true;
  AddFavoriteDialog dialog(*container, [this](std::exception_ptr e) { failures.push_back(e); });
  dialog.show();
  child<QLineEdit>(dialog, "favorite-name-field")->setText(QStringLiteral("Mine"));
  click(dialog, "favorite-ok");
  click(dialog, "favorite-ok");
  EXPECT_TRUE(dialog.busy());
  store->release();
  ASSERT_TRUE(spinUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(store->writes.size(), 1u);
  EXPECT_THAT(names(), ElementsAre("Mine"));

  store->holdWrites = false;
  store->failWrites = true;
  AddFavoriteDialog failing(*container, [this](std::exception_ptr e) { failures.push_back(e); });
  failing.show();
  child<QLineEdit>(failing, "favorite-name-field")->setText(QStringLiteral("Other"));
  click(failing, "favorite-ok");
  ASSERT_TRUE(spinUntil([&] { return !failures.empty(); }));
  EXPECT_FALSE(failing.busy());
  EXPECT_TRUE(failing.isVisible());
  EXPECT_THAT(names(), ElementsAre("Mine"));
}

TEST_F(FavoriteDialogsTest, AResultAfterTheDialogClosedIsDropped) {
  use({});
  store->holdWrites = true;
  auto dialog = std::make_unique<AddFavoriteDialog>(*container, [this](std::exception_ptr e) { failures.push_back(e); });
  dialog->show();
  child<QLineEdit>(*dialog, "favorite-name-field")->setText(QStringLiteral("Late"));
  click(*dialog, "favorite-ok");
  dialog.reset();
  store->release();
  testsupport::settle();
  // The list itself was still changed by the save under way.
  EXPECT_THAT(names(), ElementsAre("Late"));
  EXPECT_TRUE(failures.empty());
}

TEST_F(FavoriteDialogsTest, RenamingTheSameNameOrAGoneOneCloses) {
  use({"A", "B"});
  const struct {
    const char* from;
    const char* typed;
    QStringList names;
  } cases[] = {{"A", "  A ", {"A", "B"}}, {"Gone", "Z", {"A", "B"}}, {"A", " Bee ", {"Bee", "B"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::optional<QString> seeded;
    whenModal([&](QWidget& shown) {
      EXPECT_EQ(shown.windowTitle(), QStringLiteral("Report Name"));
      auto* field = child<QLineEdit>(shown, "favorite-rename-field");
      seeded = field->selectedText();
      field->setText(QString::fromUtf8(c.typed));
      click(shown, "favorite-rename-ok");
    });
    const std::optional<QString> renamed =
        showRenameFavoriteDialog(nullptr, *container, QString::fromUtf8(c.from));
    EXPECT_EQ(seeded, QString::fromUtf8(c.from));
    EXPECT_EQ(renamed, QString::fromUtf8(c.typed).trimmed());
    EXPECT_EQ(names(), c.names);
  }
  EXPECT_EQ(store->writes.size(), 1u);
  // Blank: the message, and the dialog stays.
  RenameFavoriteDialog dialog(*container, QStringLiteral("B"), {});
  dialog.show();
  child<QLineEdit>(dialog, "favorite-rename-field")->setText(QStringLiteral(" "));
  click(dialog, "favorite-rename-ok");
  ASSERT_TRUE(spinUntil([&] { return child<QLabel>(dialog, "favorite-rename-error")->isVisible(); }));
  EXPECT_EQ(child<QLabel>(dialog, "favorite-rename-error")->text(), QStringLiteral("Report name cannot be empty!"));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(FavoriteDialogsTest, OrganizingSelectsTheNextNameAfterADelete) {
  use({"One", "Two", "Three"});
  OrganizeFavoritesDialog dialog(*container, [this](std::exception_ptr e) { failures.push_back(e); });
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Organize reports"));
  auto* list = child<QListWidget>(dialog, "favorites-list");
  EXPECT_EQ(dialog.selected(), QStringLiteral("One"));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(dialog.selected(), QStringLiteral("Two"));
  EXPECT_TRUE(list->item(1)->isSelected());
  testsupport::saveScreenshot(dialog, QStringLiteral("favorite_organize_dialog"));

  click(dialog, "favorites-delete");  // the middle one: the next is selected
  ASSERT_TRUE(spinUntil([&] { return names().size() == 2; }));
  EXPECT_EQ(dialog.selected(), QStringLiteral("Three"));
  click(dialog, "favorites-delete");  // the last one: the new last
  ASSERT_TRUE(spinUntil([&] { return names().size() == 1; }));
  EXPECT_EQ(dialog.selected(), QStringLiteral("One"));
  click(dialog, "favorites-delete");  // the only one: nothing
  ASSERT_TRUE(spinUntil([&] { return names().isEmpty(); }));
  EXPECT_EQ(dialog.selected(), std::nullopt);
  for (const char* button : {"favorites-view", "favorites-rename", "favorites-delete"}) {
    EXPECT_FALSE(child<QPushButton>(dialog, button)->isEnabled()) << button;
  }
  EXPECT_EQ(store->stored, std::nullopt);
}

TEST_F(FavoriteDialogsTest, ViewOpensTheFavouriteAndRenameKeepsItSelected) {
  use({"First", "Second"});
  const ReportCriteria criteria = startCriteria()->copyWith({.text = QStringLiteral("x")});
  ASSERT_TRUE(spinUntil([&] {
    return container->controller(favoriteReportsProvider)
        .add(favorite("Third", ReportKind::budgetCategory, criteria))
        .isFinished();
  }));
  ASSERT_TRUE(spinUntil([&] { return names().size() == 3; }));
  OrganizeFavoritesDialog dialog(*container, {});
  dialog.show();
  auto* list = child<QListWidget>(dialog, "favorites-list");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
  whenModal([](QWidget& shown) {
    child<QLineEdit>(shown, "favorite-rename-field")->setText(QStringLiteral("Budget"));
    click(shown, "favorite-rename-ok");
  });
  click(dialog, "favorites-rename");
  ASSERT_TRUE(spinUntil([&] { return names().contains(QStringLiteral("Budget")); }));
  EXPECT_EQ(dialog.selected(), QStringLiteral("Budget"));

  ReportCriteria seenWithKind;
  StateSubscription kinds = container->listen(
      selectedReportProvider, [&](const ReportKind*, const ReportKind&) { seenWithKind = container->read(reportCriteriaProvider); });
  click(dialog, "favorites-view");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(container->read(selectedReportProvider), ReportKind::budgetCategory);
  EXPECT_EQ(seenWithKind, criteria);
}

class FavoriteDialogsOnADocument : public testsupport::ReportWidgetsTest {};

TEST_F(FavoriteDialogsOnADocument, AnAddedFavouriteIsStoredInTheDocument) {
  StateSubscription keep = container.listen(favoriteReportsProvider, [](const auto*, const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return container.read(favoriteReportsProvider).hasData(); }));
  whenModal([](QWidget& shown) {
    child<QLineEdit>(shown, "favorite-name-field")->setText(QStringLiteral(" Yearly "));
    click(shown, "favorite-ok");
  });
  showAddFavoriteDialog(nullptr, container);
  ASSERT_TRUE(spinUntil([&] {
    const std::optional<QString> stored = db->getSetting(QString(settingKeys::kReportFavorites)).result();
    return stored.has_value() && FavoriteReportList::decode(stored)->names() == QStringList{QStringLiteral("Yearly")};
  }));
}

}  // namespace
}  // namespace pv
