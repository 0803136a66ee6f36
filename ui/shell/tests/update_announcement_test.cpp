#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/shell_values.h"
#include "ui/foundation/tests/screenshots.h"
#include "update/notices/update_ready_notices.h"
#include "ui/shell/duties/update_announcement.h"
#include "ui/shell/navigation/destinations.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

struct ScriptedUpdateEngine final : UpdateEngineStatusNotifier {
  void set(UpdateEngineStatus status) { setState(std::move(status)); }
};

// One run of the application: its own graph and window over the stored
// preferences at `prefs`.
struct AppRun {
  AppRun(const QString& prefs, const std::shared_ptr<FakeClock>& clock)
      : container(std::make_unique<StateContainer>(std::vector<Override>{
            Override::of(updateEngineStatusProvider,
                         ControllerProvider<UpdateEngineStatusNotifier>(
                             QStringLiteral("updateEngineStatusProvider"),
                             [] { return std::make_unique<ScriptedUpdateEngine>(); })),
            Override::of(updateReadyNoticeStoreProvider,
                         ComputedProvider<std::shared_ptr<UpdateReadyNoticeStore>>(
                             QStringLiteral("updateReadyNoticeStoreProvider"),
                             [prefs](Ref&) -> std::shared_ptr<UpdateReadyNoticeStore> {
                               return std::make_shared<QSettingsUpdateReadyNoticeStore>(prefs);
                             })),
        })),
        window(std::make_unique<QMainWindow>()) {
    window->resize(900, 600);
    shell = new QWidget;
    auto* column = new QVBoxLayout(shell);
    field = new QLineEdit;
    field->setObjectName(QStringLiteral("payeeField"));
    other = new QPushButton(QStringLiteral("Accounts"));
    column->addWidget(new QLabel(QStringLiteral("Home")));
    column->addWidget(field);
    column->addWidget(other);
    column->addStretch();
    window->setCentralWidget(shell);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    other->setFocus();
    announcement = std::make_unique<UpdateAnnouncement>(shell, *container, clock);
    announcement->start();
  }

  void setReady(std::optional<QString> version) {
    static_cast<ScriptedUpdateEngine&>(container->controller(updateEngineStatusProvider))
        .set(UpdateEngineStatus{.readyToInstallVersion = std::move(version)});
    QApplication::processEvents();
  }
  [[nodiscard]] QFrame* banner() const {
    for (QFrame* each : window->findChildren<QFrame*>(QStringLiteral("updateReadyBanner"))) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }
  [[nodiscard]] QString bannerText() const {
    QFrame* shown = banner();
    if (shown == nullptr) return {};
    return shown->findChild<QLabel*>(QStringLiteral("updateReadyMessage"))->text();
  }
  void click(const char* button) const {
    QFrame* shown = banner();
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(shown->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  }

  std::unique_ptr<StateContainer> container;
  std::unique_ptr<QMainWindow> window;
  QWidget* shell = nullptr;
  QLineEdit* field = nullptr;
  QPushButton* other = nullptr;
  std::unique_ptr<UpdateAnnouncement> announcement;
};

class UpdateAnnouncementTest : public ::testing::Test {
 protected:
  [[nodiscard]] QString prefs() const { return folder_.filePath(QStringLiteral("preferences.ini")); }
  [[nodiscard]] std::optional<QString> stored() const { return QSettingsUpdateReadyNoticeStore(prefs()).readAnnounced(); }
  std::unique_ptr<AppRun> startRun() { return std::make_unique<AppRun>(prefs(), clock_); }

  QTemporaryDir folder_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
};

TEST_F(UpdateAnnouncementTest, WaitsForTheDialogAndTheTypingThenRetriesEveryTwentySeconds) {
  const std::unique_ptr<AppRun> run = startRun();
  QDialog dialog(run->window.get());
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  run->setReady(QStringLiteral("2.4.0"));
  EXPECT_EQ(run->banner(), nullptr);
  EXPECT_EQ(clock_->nextDue(), 20s);
  EXPECT_EQ(stored(), std::nullopt);

  clock_->advance(20s);
  EXPECT_EQ(run->banner(), nullptr) << "the dialog is still open";

  dialog.hide();
  run->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == run->window.get(); }));
  run->field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == run->field; }));
  clock_->advance(20s);
  EXPECT_EQ(run->banner(), nullptr) << "the user is typing";

  run->other->setFocus();
  clock_->advance(19s);
  EXPECT_EQ(run->banner(), nullptr);
  clock_->advance(1s);
  ASSERT_NE(run->banner(), nullptr);
  EXPECT_EQ(run->bannerText(), QStringLiteral("Pennyvane Loftdesk 2.4.0 is ready. It installs when you quit."));
  EXPECT_EQ(run->banner()->geometry().top(), run->shell->geometry().top());
  EXPECT_EQ(run->banner()->width(), run->shell->width());
  EXPECT_EQ(stored(), QStringLiteral("2.4.0"));
  testsupport::saveScreenshot(*run->window, QStringLiteral("update_ready_banner"));
}

TEST_F(UpdateAnnouncementTest, AnnouncingIsBlockedByModalsPopupsAndEditableFocus) {
  const std::unique_ptr<AppRun> run = startRun();
  auto* readOnly = new QLineEdit;
  readOnly->setReadOnly(true);
  auto* plain = new QPlainTextEdit;
  auto* readOnlyPlain = new QPlainTextEdit;
  readOnlyPlain->setReadOnly(true);
  auto* spin = new QSpinBox;
  for (QWidget* each : std::initializer_list<QWidget*>{readOnly, plain, readOnlyPlain, spin}) {
    run->shell->layout()->addWidget(each);
  }
  QApplication::processEvents();
  struct Case {
    const char* name;
    QWidget* focus;
    bool blocked;
  };
  for (const Case& each : {Case{"button", run->other, false}, Case{"line edit", run->field, true},
                           Case{"read-only line edit", readOnly, false}, Case{"plain text", plain, true},
                           Case{"read-only plain text", readOnlyPlain, false}, Case{"spin box", spin, true}}) {
    each.focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), each.focus) << each.name;
    EXPECT_EQ(updateAnnounceBlocked(), each.blocked) << each.name;
  }

  run->other->setFocus();
  QMenu menu(run->window.get());
  menu.addAction(QStringLiteral("Copy"));
  menu.popup(run->window->geometry().center());
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_TRUE(updateAnnounceBlocked()) << "popup";
  menu.close();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_FALSE(updateAnnounceBlocked());

  // The onboarding chooser is a page over the shell, not a modal window.
  auto* chooser = new QWidget(run->shell->window());
  chooser->setObjectName(QStringLiteral("onboardingChooser"));
  chooser->show();
  EXPECT_TRUE(updateAnnounceBlocked(run->shell));
  chooser->hide();
  EXPECT_FALSE(updateAnnounceBlocked(run->shell));
  delete chooser;
}

TEST_F(UpdateAnnouncementTest, EachVersionIsAnnouncedOnceAlsoAcrossRestarts) {
  std::unique_ptr<AppRun> run = startRun();
  run->setReady(QStringLiteral("2.4.0"));
  ASSERT_NE(run->banner(), nullptr);
  run->click("updateReadyDismiss");
  EXPECT_EQ(run->banner(), nullptr);

  run->setReady(std::nullopt);
  run->setReady(QStringLiteral("2.4.0"));
  EXPECT_EQ(run->banner(), nullptr) << "announced in this run";

  run.reset();
  QApplication::processEvents();
  run = startRun();
  run->setReady(QStringLiteral("2.4.0"));
  EXPECT_EQ(run->banner(), nullptr) << "announced in the run before";
  EXPECT_EQ(clock_->pendingTimers(), 0);

  run->setReady(QStringLiteral("2.5.0"));
  EXPECT_EQ(run->bannerText(), QStringLiteral("Pennyvane Loftdesk 2.5.0 is ready. It installs when you quit."));
  EXPECT_EQ(stored(), QStringLiteral("2.5.0"));
}

TEST_F(UpdateAnnouncementTest, AnUnsavedAnnouncementStillShowsAndComesBackNextRun) {
  // A folder that cannot be made: a file stands in its place.
  QFile blocker(folder_.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString unwritable = folder_.filePath(QStringLiteral("blocked/preferences.ini"));
  auto run = std::make_unique<AppRun>(unwritable, clock_);
  run->setReady(QStringLiteral("2.4.0"));
  EXPECT_NE(run->banner(), nullptr);
  run.reset();
  QApplication::processEvents();
  run = std::make_unique<AppRun>(unwritable, clock_);
  run->setReady(QStringLiteral("2.4.0"));
  EXPECT_NE(run->banner(), nullptr);
}

TEST_F(UpdateAnnouncementTest, OpenSoftwareUpdateSelectsSettingsOnItsTab) {
  const std::unique_ptr<AppRun> run = startRun();
  run->setReady(QStringLiteral("2.4.0"));
  run->click("updateReadyOpen");
  EXPECT_EQ(run->banner(), nullptr);
  const int settings =
      destinationIndex(run->container->read(appDestinationsProvider), DestinationId::settings);
  ASSERT_GT(settings, 0);
  EXPECT_EQ(run->container->read(selectedSectionProvider), settings);
  EXPECT_EQ(run->container->read(settingsJumpToTabProvider), SettingsTab::softwareUpdate);
}

TEST_F(UpdateAnnouncementTest, TheBannerClosesAfterTwelveSecondsAndGoesWithTheShell) {
  std::unique_ptr<AppRun> run = startRun();
  run->setReady(QStringLiteral("2.4.0"));
  ASSERT_NE(run->banner(), nullptr);
  clock_->advance(11s);
  EXPECT_NE(run->banner(), nullptr);
  clock_->advance(1s);
  EXPECT_EQ(run->banner(), nullptr);
  EXPECT_EQ(run->announcement->banner(), nullptr);

  // A banner shown again replaces the one on screen; the shell's end takes
  // it away after the current frame.
  run->announcement->showBanner(QStringLiteral("2.4.0"));
  run->announcement->showBanner(QStringLiteral("2.4.1"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(run->window->findChildren<QFrame*>(QStringLiteral("updateReadyBanner")).size(), 1);
  EXPECT_EQ(run->bannerText(), QStringLiteral("Pennyvane Loftdesk 2.4.1 is ready. It installs when you quit."));
  run->announcement.reset();
  EXPECT_EQ(clock_->pendingTimers(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(run->window->findChildren<QFrame*>(QStringLiteral("updateReadyBanner")).isEmpty());
}

}  // namespace
}  // namespace pv
