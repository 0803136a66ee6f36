#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/state/state_container.h"
#include "database/tests/qt_printing.h"
#include "app/state/shell_values.h"
#include "app/state/telemetry_values.h"
#include "app/state/nav_history.h"
#include "app/state/telemetry.h"
#include "ui/foundation/tests/screenshots.h"
#include "core/tests/test_application.h"
#include "ui/shell/duties/shell_duties.h"
#include "ui/foundation/platform/announcer.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/layout/global_search_presenter.h"
#include "ui/shell/layout/navigation_controls.h"
#include "app/navigation/shell_inputs.h"
#include "ui/shell/tests/destination_ids.h"
#include "ui/settings/settings_page.h"

namespace pv {
namespace {

bool activate(QWidget* widget) {
  widget->activateWindow();
  return QTest::qWaitFor([widget] { return QApplication::activeWindow() == widget->window(); });
}

const SettableProvider<bool> shellGate(QStringLiteral("shellGate"), false);

struct RecordingSink final : TelemetrySink {
  void send(const TelemetryEvent& event, const TelemetryEnvelope&) override { events.push_back(event); }
  std::vector<TelemetryEvent> events;
};

struct RecordingAnnouncer final : Announcer {
  [[nodiscard]] bool active() const override { return on; }
  void announce(const QString& text, Qt::LayoutDirection direction) override {
    said.push_back(text);
    EXPECT_EQ(direction, Qt::LeftToRight);
  }
  bool on = true;
  QStringList said;
};

struct RecordingSearch final : GlobalSearchPresenter {
  void present(QWidget* window, std::function<void(int)> navigateTo) override {
    over = window;
    navigate = std::move(navigateTo);
  }
  QWidget* over = nullptr;
  std::function<void(int)> navigate;
};

// Counts the reconciler's lives: made while something watches it.
struct ReconcilerLife {
  int made = 0;
  int ended = 0;
};

// A page that records what it hears of `followedNumber`, and whether it
// was on screen then.
const SettableProvider<int> followedNumber(QStringLiteral("followedNumber"), 0);

class FollowingPage final : public QWidget {
 public:
  FollowingPage(StateContainer& container, QWidget* parent) : QWidget(parent) {
    container.observe(this, followedNumber, [this](const int& n) {
      heard.push_back(n);
      onScreen.push_back(isVisible());
    });
  }
  std::vector<int> heard;
  std::vector<bool> onScreen;
};

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : container_(overrides()) {}

  std::vector<Override> overrides() {
    return {
        Override::of(loftdeskSyncGateOpenProvider,
                     ComputedProvider<bool>(QStringLiteral("loftdeskSyncGateOpenProvider"),
                                            [](Ref& ref) { return ref.watch(shellGate); })),
        Override::of(telemetryProvider, ComputedProvider<std::shared_ptr<Telemetry>>(
                                            QStringLiteral("telemetryProvider"),
                                            [sink = sink_](Ref&) {
                                              return std::make_shared<Telemetry>(
                                                  sink,
                                                  [] {
                                                    return ConsentState(
                                                        {{TelemetryPurpose::analytics, ConsentDecision::granted}},
                                                        1);
                                                  },
                                                  [] { return TelemetryEnvelope{}; });
                                            })),
        Override::of(announcerProvider, ComputedProvider<std::shared_ptr<Announcer>>(
                                            QStringLiteral("announcerProvider"),
                                            [announcer = announcer_](Ref&) -> std::shared_ptr<Announcer> {
                                              return announcer;
                                            })),
        Override::of(globalSearchPresenterProvider,
                     ComputedProvider<std::shared_ptr<GlobalSearchPresenter>>(
                         QStringLiteral("globalSearchPresenterProvider"),
                         [search = search_](Ref&) -> std::shared_ptr<GlobalSearchPresenter> { return search; })),
        Override::of(documentProtectionReconcilerProvider,
                     ComputedProvider<std::shared_ptr<DocumentProtectionReconciler>>(
                         QStringLiteral("documentProtectionReconcilerProvider"),
                         [life = life_](Ref& ref) {
                           ++life->made;
                           ref.onDispose([life] { ++life->ended; });
                           return std::make_shared<DocumentProtectionReconciler>();
                         },
                         Lifetime::whileWatched)),
    };
  }

  AppShell& shell(int width = 1000) {
    if (!shell_) {
      shell_ = std::make_unique<AppShell>(container_);
      shell_->resize(width, 700);
      shell_->show();
      EXPECT_TRUE(activate(shell_.get()));
    }
    return *shell_;
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    W* found = shell().findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  DestinationButton* railEntry(D id) { return find<DestinationButton>(QStringLiteral("railEntry_") + destinationName(id)); }
  int selected() { return container_.read(selectedSectionProvider); }
  QStringList screens() const {
    QStringList names;
    for (const TelemetryEvent& event : sink_->events) {
      EXPECT_EQ(event.name, QStringLiteral("screen_view"));
      names << event.params.at(0).second.toString();
    }
    return names;
  }

  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingAnnouncer> announcer_ = std::make_shared<RecordingAnnouncer>();
  std::shared_ptr<RecordingSearch> search_ = std::make_shared<RecordingSearch>();
  std::shared_ptr<ReconcilerLife> life_ = std::make_shared<ReconcilerLife>();
  StateContainer container_;
  std::unique_ptr<AppShell> shell_;
};

TEST_F(ShellTest, TheShellsOwnWidthPicksTheNavigation) {
  const struct {
    int width;
    bool sidePanel;
    bool rail;
    bool bar;
  } cases[] = {
      {599, true, false, true}, {600, true, true, false}, {600, false, false, false}, {599, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.sidePanel ? " with panel" : " without panel"));
    container_.set(sidePanelVisibleProvider, c.sidePanel);
    shell().resize(c.width, 700);
    QApplication::processEvents();
    EXPECT_EQ(find(QStringLiteral("sideRail"))->isVisible(), c.rail);
    EXPECT_EQ(find(QStringLiteral("railDivider"))->isVisible(), c.rail);
    EXPECT_EQ(find(QStringLiteral("CompactNavigationBar"))->isVisible(), c.bar);
    EXPECT_TRUE(find(QStringLiteral("TopBar"))->isVisible());
    EXPECT_NE(find(QStringLiteral("TopBar"))->findChild<QWidget*>(c.width < 600 ? "compactTopBar" : "wideTopBar"), nullptr);
    EXPECT_TRUE(find(QStringLiteral("shellBody"))->isVisible());
    EXPECT_EQ(shell().isCompact(), c.width < 600);
    testsupport::saveScreenshot(shell(), QStringLiteral("shell_%1%2").arg(c.width).arg(c.sidePanel ? "" : "_no_panel"));
  }
}

TEST_F(ShellTest, MakesAPageWhenFirstSelectedKeepsItAliveAndShowsTheSelectedOne) {
  auto* body = find<QStackedWidget>(QStringLiteral("shellBody"));
  ASSERT_EQ(body->count(), 13);
  EXPECT_EQ(body->widget(0), shell().page(D::home)) << "Home is selected from the start";
  EXPECT_EQ(shell().page(D::register_), nullptr);
  EXPECT_EQ(body->widget(2)->objectName(), QStringLiteral("unbuiltPage_register"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("Home"));
  EXPECT_TRUE(shell().hasFocus()) << "the shell takes the focus when first shown";

  QTest::mouseClick(railEntry(D::register_), Qt::LeftButton);
  ASSERT_NE(shell().page(D::register_), nullptr);
  EXPECT_EQ(body->widget(2), shell().page(D::register_));
  EXPECT_EQ(body->widget(2)->objectName(), QStringLiteral("RegisterPage"));
  EXPECT_EQ(body->count(), 13);

  QTest::mouseClick(railEntry(D::payees), Qt::LeftButton);
  QWidget* payees = shell().page(D::payees);
  ASSERT_NE(payees, nullptr);
  auto* typed = new QLineEdit(payees);
  typed->setText(QStringLiteral("kept"));
  EXPECT_EQ(body->currentWidget(), payees);
  EXPECT_TRUE(railEntry(D::payees)->isChecked());
  EXPECT_FALSE(railEntry(D::home)->isChecked());
  EXPECT_EQ(find<QLabel>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("Payees"));
  EXPECT_EQ(find(QStringLiteral("helpButton"))->toolTip(), QStringLiteral("Help: Payees"));
  QTest::mouseClick(railEntry(D::home), Qt::LeftButton);
  EXPECT_FALSE(typed->isVisible());
  QTest::mouseClick(railEntry(D::payees), Qt::LeftButton);
  EXPECT_EQ(shell().page(D::payees), payees) << "made once";
  EXPECT_EQ(typed->text(), QStringLiteral("kept"));

  // A selection beyond the list shows Home and is left as it is.
  container_.set(selectedSectionProvider, 20);
  EXPECT_EQ(body->currentIndex(), 0);
  EXPECT_TRUE(railEntry(D::home)->isChecked());
  EXPECT_EQ(selected(), 20);
}

TEST_F(ShellTest, AHiddenPageHearsNothingAndTheLatestValueOnceShownAgain) {
  std::vector<Override> list = overrides();
  list.push_back(Override::of(appDestinationsProvider,
                              ComputedProvider<AppDestinations>(QStringLiteral("appDestinationsProvider"), [](Ref&) {
                                AppDestinations destinations = buildAppDestinations(false);
                                destinations[1].page = [](StateContainer& container, QWidget* parent) -> QWidget* {
                                  return new FollowingPage(container, parent);
                                };
                                return destinations;
                              })));
  container_.updateOverrides(std::move(list));
  container_.set(followedNumber, 1);
  shell();
  EXPECT_EQ(shell().page(D::accounts), nullptr);

  QTest::mouseClick(railEntry(D::accounts), Qt::LeftButton);
  auto* page = dynamic_cast<FollowingPage*>(shell().page(D::accounts));
  ASSERT_NE(page, nullptr);
  container_.set(followedNumber, 2);
  EXPECT_EQ(page->heard, (std::vector<int>{1, 2})) << "shown, it follows";

  QTest::mouseClick(railEntry(D::home), Qt::LeftButton);
  for (const int n : {3, 4, 5}) container_.set(followedNumber, n);
  EXPECT_EQ(page->heard, (std::vector<int>{1, 2})) << "hidden, it hears nothing";

  QTest::mouseClick(railEntry(D::accounts), Qt::LeftButton);
  EXPECT_EQ(shell().page(D::accounts), page);
  EXPECT_EQ(page->heard, (std::vector<int>{1, 2, 5})) << "shown again, the latest once";
  EXPECT_TRUE(page->onScreen.back()) << "heard once on screen";

  QTest::mouseClick(railEntry(D::home), Qt::LeftButton);
  QTest::mouseClick(railEntry(D::accounts), Qt::LeftButton);
  EXPECT_EQ(page->heard.size(), 3u) << "nothing missed, nothing heard";
}

TEST_F(ShellTest, CompactBarHighlightsMoreForOtherEntriesAndItsSheetSelects) {
  shell(599);
  QStringList items;
  for (auto* item : find(QStringLiteral("CompactNavigationBar"))->findChildren<DestinationButton*>()) {
    items << item->label()->text();
  }
  EXPECT_EQ(items, (QStringList{"Home", "Register", "Schedule", "Reports", "More"}));

  QTest::mouseClick(find<DestinationButton>(QStringLiteral("compactItem_schedule")), Qt::LeftButton);
  EXPECT_EQ(selected(), 3);
  EXPECT_TRUE(find<DestinationButton>(QStringLiteral("compactItem_schedule"))->isChecked());
  EXPECT_FALSE(find<DestinationButton>(QStringLiteral("compactItem_more"))->isChecked());

  ASSERT_TRUE(goToDestination(container_, D::accounts));
  EXPECT_TRUE(find<DestinationButton>(QStringLiteral("compactItem_more"))->isChecked());
  EXPECT_FALSE(find<DestinationButton>(QStringLiteral("compactItem_home"))->isChecked());

  QTest::mouseClick(find<DestinationButton>(QStringLiteral("compactItem_more")), Qt::LeftButton);
  auto* sheet = find<QDialog>(QStringLiteral("MoreSheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->isModal());
  EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("sheetDragHandle")), nullptr);
  QStringList rows;
  QStringList checked;
  for (auto* row : sheet->findChildren<DestinationButton*>()) {
    rows << row->label()->text();
    if (row->isChecked()) checked << row->label()->text();
  }
  EXPECT_EQ(rows, (QStringList{"Accounts", "Portfolio", "Categories", "Payees", "Banks", "Tags", "Splits", "Mileage",
                               "Settings"}));
  EXPECT_EQ(checked, QStringList{"Accounts"});
  testsupport::saveScreenshot(*sheet, QStringLiteral("shell_more_sheet"));

  QTest::mouseClick(sheet->findChild<DestinationButton*>(QStringLiteral("moreRow_tags")), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(selected(), 9);
  EXPECT_EQ(screens(), (QStringList{"schedule", "tags"})) << "goToDestination logs nothing";
  EXPECT_EQ(container_.read(navHistoryProvider).back, (std::vector<int>{0, 3, 1}));
}

TEST_F(ShellTest, BadgesCountUpTo99ThenShowADot) {
  container_.set(shellGate, true);
  const struct {
    int count;
    std::optional<QString> badge;
  } cases[] = {{0, std::nullopt}, {1, QStringLiteral("1")}, {99, QStringLiteral("99")}, {100, QString()}};
  for (const bool compact : {false, true}) {
    shell().resize(compact ? 500 : 1000, 700);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.count) + (compact ? " compact" : " wide"));
      container_.set(dueScheduleCountProvider, c.count);
      container_.set(doctorNoticeCountProvider, c.count);
      if (!compact) {
        EXPECT_EQ(railEntry(D::schedule)->findChild<NavIcon*>(QStringLiteral("ScheduleBadgeIcon"))->badge(), c.badge);
        EXPECT_EQ(railEntry(D::settings)->findChild<NavIcon*>(QStringLiteral("DoctorBadgeIcon"))->badge(), c.badge);
        EXPECT_EQ(railEntry(D::reports)->icon()->badge(), std::nullopt);
      } else {
        EXPECT_EQ(find(QStringLiteral("compactItem_schedule"))->findChild<NavIcon*>()->badge(), c.badge);
      }
    }
  }
  shell().resize(1000, 700);
  container_.set(dueScheduleCountProvider, 7);
  QTest::mouseClick(railEntry(D::schedule), Qt::LeftButton);
  EXPECT_EQ(railEntry(D::schedule)->icon()->badge(), std::nullopt) << "the selected icon has no badge";

  auto* cloud = railEntry(D::cloud)->findChild<NavIcon*>(QStringLiteral("CloudAttentionIcon"));
  EXPECT_EQ(cloud->badge(), std::nullopt);
  EXPECT_TRUE(cloud->toolTip().isEmpty());
  container_.controller(autoSyncStatusProvider).update([](const AutoSyncStatus& status) {
    return status.copyWith({.needsAttention = true});
  });
  EXPECT_EQ(cloud->badge(), QString());
  EXPECT_EQ(cloud->toolTip(), QStringLiteral("Sync needs your attention."));
  container_.set(doctorNoticeCountProvider, 3);
  ASSERT_TRUE(goToDestination(container_, D::home));
  EXPECT_EQ(railEntry(D::schedule)->icon()->badge(), QStringLiteral("7"));
  testsupport::saveScreenshot(shell(), QStringLiteral("shell_badges"));
}

TEST_F(ShellTest, OnlyAClickOnSettingsOpensTheDocumentTabAndEveryClickIsAScreenView) {
  container_.set(doctorNoticeCountProvider, 2);
  ASSERT_TRUE(goToDestination(container_, D::settings));
  EXPECT_EQ(container_.read(settingsJumpToTabProvider), std::nullopt);
  search_->navigate = nullptr;
  shell().openGlobalSearch();
  ASSERT_TRUE(search_->navigate);
  search_->navigate(12);
  EXPECT_EQ(container_.read(settingsJumpToTabProvider), std::nullopt);
  EXPECT_TRUE(screens().isEmpty());

  QTest::mouseClick(railEntry(D::reports), Qt::LeftButton);
  QTest::mouseClick(railEntry(D::reports), Qt::LeftButton);
  EXPECT_EQ(screens(), (QStringList{"reports", "reports"}));
  QTest::mouseClick(railEntry(D::settings), Qt::LeftButton);
  EXPECT_EQ(container_.read(settingsJumpToTabProvider), SettingsTab::document);
  EXPECT_EQ(selected(), 12);
  // The page shows that tab and then clears the asking.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !container_.read(settingsJumpToTabProvider).has_value(); }));
  auto* page = dynamic_cast<SettingsPage*>(shell().findChild<QWidget*>(QStringLiteral("SettingsPage")));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->currentTab(), SettingsTab::document);

  container_.set(doctorNoticeCountProvider, 0);
  QTest::mouseClick(railEntry(D::settings), Qt::LeftButton);
  EXPECT_EQ(container_.read(settingsJumpToTabProvider), std::nullopt);
  EXPECT_EQ(screens(), (QStringList{"reports", "reports", "settings", "settings"}));
}

TEST_F(ShellTest, AFocusedRailEntryIsAnnouncedWhileAccessibilityIsOn) {
  railEntry(D::register_)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(announcer_->said, QStringList{"Register, 3 of 13"});

  announcer_->on = false;
  railEntry(D::home)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(announcer_->said, QStringList{"Register, 3 of 13"});

  announcer_->on = true;
  container_.set(shellGate, true);
  railEntry(D::accounts)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(announcer_->said.last(), QStringLiteral("Accounts, 2 of 15"));
}

TEST_F(ShellTest, AnnouncerFollowsItsLabelToAnotherFocusNode) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QWidget* nodes[3];
  for (QWidget*& node : nodes) {
    node = new QWidget(&window);
    node->setFocusPolicy(Qt::StrongFocus);
    new QVBoxLayout(node);
    column->addWidget(node);
  }
  auto* holder = new QWidget(nodes[0]);
  auto* label = new QLabel(QStringLiteral("Banks"), holder);
  new DestinationFocusAnnouncer(label, QStringLiteral("Banks, 9 of 13"), announcer_);
  window.show();
  ASSERT_TRUE(activate(&window));
  announcer_->said.clear();  // the window's activation may have focused the first node
  const auto focus = [&](int node) {
    nodes[2]->setFocus();
    nodes[node]->setFocus();
  };
  focus(0);
  EXPECT_EQ(announcer_->said, QStringList{"Banks, 9 of 13"});

  holder->setParent(nodes[1]);
  focus(0);
  EXPECT_EQ(announcer_->said.size(), 1) << "let go of the old node";
  focus(1);
  EXPECT_EQ(announcer_->said.size(), 2);
}

TEST_F(ShellTest, ListChangesKeepSelectionAndHistoryOnTheSameDestinations) {
  container_.set(shellGate, true);
  EXPECT_EQ(shell().page(D::settings), nullptr);
  for (const D id : {D::reports, D::settings, D::cloudDevices}) QTest::mouseClick(railEntry(id), Qt::LeftButton);
  QWidget* settingsPage = shell().page(D::settings);
  ASSERT_NE(settingsPage, nullptr);
  EXPECT_EQ(selected(), 13);
  EXPECT_EQ(container_.read(navHistoryProvider).back, (std::vector<int>{0, 5, 14}));

  container_.set(shellGate, false);
  EXPECT_EQ(selected(), 0) << "Cloud Devices went: Home";
  EXPECT_EQ(container_.read(navHistoryProvider).back, (std::vector<int>{0, 5, 12}));
  EXPECT_EQ(shell().page(D::cloudDevices), nullptr);
  EXPECT_EQ(shell().page(D::settings), settingsPage);
  EXPECT_EQ(find<QStackedWidget>(QStringLiteral("shellBody"))->count(), 13);
  EXPECT_EQ(railEntry(D::home)->isChecked(), true);

  container_.controller(navHistoryProvider).back();  // to Settings, 12
  EXPECT_EQ(selected(), 12);
  container_.controller(navHistoryProvider).back();  // to Reports, 5
  EXPECT_EQ(container_.read(navHistoryProvider).forward, (std::vector<int>{0, 12}));
  container_.controller(navHistoryProvider).forward();  // back to Settings
  container_.set(shellGate, true);
  EXPECT_EQ(selected(), 14) << "Settings stays selected where it moved";
  EXPECT_EQ(container_.read(navHistoryProvider).back, (std::vector<int>{0, 5}));
  EXPECT_EQ(shell().page(D::settings), settingsPage);
  auto* body = find<QStackedWidget>(QStringLiteral("shellBody"));
  EXPECT_EQ(body->currentWidget(), settingsPage);
  EXPECT_EQ(body->indexOf(settingsPage), 14);
  EXPECT_EQ(body->count(), 15);
  EXPECT_EQ(body->widget(12)->objectName(), QStringLiteral("unbuiltPage_cloud")) << "not shown yet";
  EXPECT_EQ(body->widget(13)->objectName(), QStringLiteral("unbuiltPage_cloudDevices")) << "made afresh on return";
}

TEST_F(ShellTest, SearchShortcutWorksAnywhereInTheShellButNotOverADialog) {
  // Command+K and Control+K are both Control+K here.
  const Qt::KeyboardModifiers primary = Qt::ControlModifier;
  auto* field = new QLineEdit(shell().page(D::home));
  field->show();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_K, primary);
  EXPECT_EQ(search_->over, shell().window());
  ASSERT_TRUE(search_->navigate);
  search_->navigate(4);
  EXPECT_EQ(selected(), 4);
  search_->over = nullptr;
  QTest::keyClick(railEntry(D::tags), Qt::Key_K, primary);
  EXPECT_EQ(search_->over, shell().window());
  search_->over = nullptr;
  QTest::keyClick(railEntry(D::tags), Qt::Key_K, primary | Qt::ShiftModifier);
  EXPECT_EQ(search_->over, nullptr) << "extra modifiers do not match";

  QDialog over(&shell());
  auto* inside = new QLineEdit(&over);
  over.show();
  ASSERT_TRUE(activate(&over));
  inside->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), inside);
  QTest::keyClick(inside, Qt::Key_K, primary);
  QTest::keyClick(inside, Qt::Key_F2);
  EXPECT_EQ(search_->over, nullptr);
  EXPECT_EQ(selected(), 4) << "no shell binding applies over the dialog";
  over.close();
  EXPECT_TRUE(screens().isEmpty()) << "the search's navigation logs nothing";
}

TEST_F(ShellTest, KeepsTheProtectionReconcilerRunningWhileShown) {
  EXPECT_EQ(life_->made, 0);
  shell();
  EXPECT_EQ(life_->made, 1);
  EXPECT_TRUE(container_.holds(documentProtectionReconcilerProvider));
  shell_.reset();
  EXPECT_EQ(life_->ended, 1);
  EXPECT_FALSE(container_.holds(documentProtectionReconcilerProvider));
}

TEST_F(ShellTest, StartsItsDutiesOnceWhenFirstShown) {
  ShellDuties* duties = shell().duties();
  ASSERT_NE(duties, nullptr);
  EXPECT_EQ(duties->parent(), shell_.get());
  EXPECT_TRUE(testsupport::spinUntil([duties] { return duties->oneTimeDutiesStarted(); }));
  shell_->hide();
  shell_->show();
  EXPECT_EQ(shell_->duties(), duties);
  EXPECT_EQ(shell_->findChildren<QObject*>(QStringLiteral("shellDuties"), Qt::FindDirectChildrenOnly).size(), 1);
}

}  // namespace
}  // namespace pv
