#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <QSemaphore>

#include <atomic>
#include <functional>

#include "app/state/state_container.h"
#include "core/error.h"
#include "core/resilience.h"
#include "core/testing/fake_clock.h"
#include "database/access/accounts/accounts.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "documents/encryption/background_work.h"
#include "documents/tests/manager_fixture.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/tests/preference_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/help/spotlight_tour.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/welcome/onboarding.h"
#include "ui/shell/welcome/onboarding_chooser_page.h"
#include "ui/shell/welcome/onboarding_services.h"

namespace pv {
namespace {

const QString kHasAccounts = QStringLiteral(
    "This document already has accounts. Import creates a fresh document \u2014 open or create an empty one first.");

// Gives what the test sets: a result, a thrown error, or a failed future.
class FakeSampleLoader final : public SampleLoader {
 public:
  QFuture<SampleLoadResult> loadSampleData(AppDatabase& db, std::shared_ptr<CatalogSource> catalog) override {
    loaded.push_back(&db);
    EXPECT_NE(catalog, nullptr);
    return answer();
  }
  std::function<QFuture<SampleLoadResult>()> answer = [] { return QtFuture::makeReadyFuture(SampleLoadResult{true}); };
  std::vector<AppDatabase*> loaded;
};

// The import screen stays "open" until the test closes it.
class FakeImportPage final : public ImportPageOpener {
 public:
  QFuture<void> openImportPage(QWidget* over) override {
    opened.push_back(over);
    return page.future();
  }
  testsupport::Held<void> page;
  std::vector<QWidget*> opened;
};

// Reads the marker straight from the file at the moment the chooser shows.
class MarkerAtShow final : public QObject {
 public:
  explicit MarkerAtShow(QString path) : path_(std::move(path)) { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("onboardingChooser") && !read) {
      Connection connection = Connection::open(path_, Connection::OpenMode::readOnly);
      connection.execute("PRAGMA busy_timeout=5000");
      Statement statement = connection.prepare("SELECT value FROM settings WHERE key = 'onboarding.completed'");
      read = statement.step() ? std::optional(statement.row().text(0)) : std::optional(QString());
    }
    return QObject::eventFilter(watched, event);
  }
  std::optional<QString> read;  // empty text: no marker

 private:
  QString path_;
};

class OnboardingTest : public testsupport::ManagerFixture {
 protected:
  ~OnboardingTest() override {
    delete window_;
    container_.reset();
  }
  void start() {
    std::vector<Override> all = overrides();
    all.push_back(preferences_.folderOverride());
    const auto loader = loader_;
    const auto import = import_;
    all.push_back(Override::of(sampleLoaderProvider, ComputedProvider<std::shared_ptr<SampleLoader>>(
                                                         QStringLiteral("sampleLoader"),
                                                         [loader](Ref&) -> std::shared_ptr<SampleLoader> {
                                                           return loader;
                                                         })));
    all.push_back(Override::of(importPageOpenerProvider, ComputedProvider<std::shared_ptr<ImportPageOpener>>(
                                                             QStringLiteral("importPageOpener"),
                                                             [import](Ref&) -> std::shared_ptr<ImportPageOpener> {
                                                               return import;
                                                             })));
    const std::shared_ptr<Clock> clock = clock_;
    all.push_back(Override::of(onboardingClockProvider,
                               ComputedProvider<std::shared_ptr<Clock>>(
                                   QStringLiteral("onboardingClock"), [clock](Ref&) { return clock; })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    window_ = new QMainWindow;
    shell_ = new QWidget;
    shell_->setObjectName(QStringLiteral("shell"));
    window_->setCentralWidget(shell_);
    messages_ = new SnackBarHost(window_, std::make_shared<FakeClock>());
    window_->resize(900, 700);
    window_->show();
    settle();
  }
  [[nodiscard]] OnboardingChooserPage* chooser() const {
    if (window_ == nullptr) return nullptr;
    // A closed one may linger until its deferred delete.
    for (auto* each : window_->findChildren<OnboardingChooserPage*>(QStringLiteral("onboardingChooser"))) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }
  template <class D>
  [[nodiscard]] D* dialog(const char* name) const {
    for (D* each : window_->findChildren<D*>(QString::fromLatin1(name))) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }
  void click(QWidget& in, const char* name) {
    auto* target = in.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(target, nullptr) << name;
    ASSERT_TRUE(target->isEnabled()) << name;
    ASSERT_TRUE(target->isVisible()) << name;
    // Pressed directly: under load a synthesised mouse click on a dialog
    // that is still being laid out can miss the button.
    target->click();
    settle();
  }
  [[nodiscard]] std::optional<QString> marker() {
    QFuture<std::optional<QString>> read = session().database->getSetting(QString(kOnboardingCompletedSetting));
    EXPECT_EQ(wait(read), nullptr);
    return read.result();
  }
  [[nodiscard]] QString failureShown() const {
    SnackBar* bar = messages_->current();
    return bar == nullptr ? QStringLiteral("<none>") : bar->content().message;
  }
  // Shows a chooser by itself over the window.
  OnboardingChooserPage& chooserAlone() {
    auto* page = new OnboardingChooserPage(*container_);
    page->showOver(window_);
    settle();
    return *page;
  }

  struct WorkerHold {
    std::shared_ptr<QSemaphore> release = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<bool>> holding = std::make_shared<std::atomic<bool>>(false);
  };
  // Holds the document's worker while `begin` starts an onboarding, and
  // again behind the read of whether it is due, so that the marker's write
  // waits behind the second hold until released (at most 10 s).
  template <class Begin>
  WorkerHold holdWorkerBeforeTheMarker(Begin begin) {
    const std::shared_ptr<AppDatabase> db = session().database;
    const auto hold = [db](const WorkerHold& on) {
      (void)db->run<int>([on](Connection&) {
        *on.holding = true;
        return on.release->tryAcquire(1, 10000) ? 0 : 1;
      });
    };
    WorkerHold first;
    hold(first);
    eventually([&] { return first.holding->load(); });
    begin();
    WorkerHold second;
    hold(second);
    first.release->release();
    eventually([&] { return second.holding->load(); });
    return second;
  }

  testsupport::PreferenceFolder preferences_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<FakeSampleLoader> loader_ = std::make_shared<FakeSampleLoader>();
  std::shared_ptr<FakeImportPage> import_ = std::make_shared<FakeImportPage>();
  QMainWindow* window_ = nullptr;
  QWidget* shell_ = nullptr;
  SnackBarHost* messages_ = nullptr;
};

TEST_F(OnboardingTest, ADocumentWithAnAccountIsNotOnboarded) {
  start();
  NewAccount account;
  account.name = QStringLiteral("Checking");
  ASSERT_EQ(wait(addAccount(*session().database, account)), nullptr);
  ASSERT_EQ(wait(maybeShowOnboarding(shell_, *container_)), nullptr);
  EXPECT_EQ(chooser(), nullptr);
  EXPECT_EQ(marker(), std::nullopt);
}

TEST_F(OnboardingTest, AnEmptyDocumentIsOnboardedOnceWithTheMarkerStoredFirst) {
  start();
  MarkerAtShow probe(defaultPath());
  QFuture<void> onboarding;
  WorkerHold hold = holdWorkerBeforeTheMarker([&] { onboarding = maybeShowOnboarding(shell_, *container_); });
  ASSERT_TRUE(hold.holding->load());
  settle();
  EXPECT_EQ(chooser(), nullptr) << "not before the marker is stored";
  hold.release->release();
  eventually([&] { return chooser() != nullptr; });
  OnboardingChooserPage* shown = chooser();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(probe.read, QStringLiteral("true"));
  EXPECT_EQ(marker(), QStringLiteral("true"));
  EXPECT_EQ(shown->geometry(), window_->rect()) << "a page over the whole window";
  window_->resize(1000, 720);
  settle();
  EXPECT_EQ(shown->geometry(), window_->rect());
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("onboardingTitle"))->text(),
            QStringLiteral("Welcome to Pennyvane Loftdesk"));
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("onboardingSubtitle"))->text(),
            QStringLiteral("Let's get your data in \u2014 or just start exploring."));
  testsupport::saveScreenshot(*window_, QStringLiteral("onboarding_chooser"));

  // Start fresh closes it; the default document has no file to protect, so
  // the tour follows.
  click(*shown, "onboardingStartFresh");
  EXPECT_EQ(chooser(), nullptr);
  eventually([&] { return dialog<SpotlightTourDialog>("SpotlightTourDialog") != nullptr; });
  SpotlightTourDialog* tour = dialog<SpotlightTourDialog>("SpotlightTourDialog");
  ASSERT_NE(tour, nullptr);
  EXPECT_FALSE(onboarding.isFinished());
  click(*tour, "tourSkipButton");
  ASSERT_EQ(wait(onboarding), nullptr);

  ASSERT_EQ(wait(maybeShowOnboarding(shell_, *container_)), nullptr);
  EXPECT_EQ(chooser(), nullptr) << "once per document";
}

TEST_F(OnboardingTest, AMarkerWriteThatOverrunsItsLimitStillLeadsToTheChooser) {
  start();
  QFuture<void> onboarding;
  WorkerHold hold = holdWorkerBeforeTheMarker([&] { onboarding = maybeShowOnboarding(shell_, *container_); });
  ASSERT_TRUE(hold.holding->load());
  settle();
  clock_->advance(std::chrono::seconds(19));
  settle();
  EXPECT_EQ(chooser(), nullptr);
  clock_->advance(std::chrono::seconds(1));
  eventually([&] { return chooser() != nullptr; });
  EXPECT_NE(chooser(), nullptr);
  hold.release->release();
  click(*chooser(), "onboardingStartFresh");
  eventually([&] { return dialog<SpotlightTourDialog>("SpotlightTourDialog") != nullptr; });
  SpotlightTourDialog* tour = dialog<SpotlightTourDialog>("SpotlightTourDialog");
  ASSERT_NE(tour, nullptr);
  click(*tour, "tourSkipButton");
  ASSERT_EQ(wait(onboarding), nullptr);
  EXPECT_EQ(marker(), QStringLiteral("true")) << "the late write still lands";
}

TEST_F(OnboardingTest, TheEncryptionOfferComesBetweenTheChooserAndTheTour) {
  makeDocument(file("Fresh.pvdb"));
  start();
  ASSERT_EQ(wait(manager().openDocument(file("Fresh.pvdb"))), nullptr);
  QFuture<void> onboarding = maybeShowOnboarding(shell_, *container_);
  eventually([&] { return chooser() != nullptr; });
  ASSERT_NE(chooser(), nullptr);
  click(*chooser(), "onboardingStartFresh");
  eventually([&] { return dialog<QDialog>("encryption-opt-in-dialog") != nullptr; });
  QDialog* offer = dialog<QDialog>("encryption-opt-in-dialog");
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(dialog<SpotlightTourDialog>("SpotlightTourDialog"), nullptr);
  click(*offer, "encryption-opt-in-later");
  eventually([&] { return dialog<SpotlightTourDialog>("SpotlightTourDialog") != nullptr; });
  SpotlightTourDialog* tour = dialog<SpotlightTourDialog>("SpotlightTourDialog");
  ASSERT_NE(tour, nullptr);
  click(*tour, "tourSkipButton");
  ASSERT_EQ(wait(onboarding), nullptr);
}

TEST_F(OnboardingTest, SampleDataClosesTheChooserOnSuccessAndShowsWhyItFailed) {
  start();
  const QString thrown = QStringLiteral("Could not load sample. ") + faultMessage(FaultKind::unknown);
  const struct {
    const char* label;
    std::function<QFuture<SampleLoadResult>()> answer;
    std::optional<QString> shown;  // none: the chooser closes
  } cases[] = {
      {"success", [] { return QtFuture::makeReadyFuture(SampleLoadResult{true}); }, std::nullopt},
      {"refused with a message", [] { return QtFuture::makeReadyFuture(SampleLoadResult{false, kHasAccounts}); },
       kHasAccounts},
      {"refused without a message", [] { return QtFuture::makeReadyFuture(SampleLoadResult{false, std::nullopt}); },
       QStringLiteral("Could not load sample.")},
      {"refused with an empty message", [] { return QtFuture::makeReadyFuture(SampleLoadResult{false, QString()}); },
       QStringLiteral("Could not load sample.")},
      {"throws", []() -> QFuture<SampleLoadResult> { throw Error("the sample file is damaged"); }, thrown},
      {"fails later",
       [] { return QtFuture::makeExceptionalFuture<SampleLoadResult>(std::make_exception_ptr(Error("late"))); },
       thrown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    messages_->hideCurrent();
    settle();
    loader_->answer = c.answer;
    loader_->loaded.clear();
    OnboardingChooserPage& page = chooserAlone();
    click(page, "onboardingLoadSample");
    eventually([&] { return chooser() == nullptr || messages_->current() != nullptr; });
    ASSERT_EQ(loader_->loaded.size(), 1U);
    EXPECT_EQ(loader_->loaded.front(), session().database.get());
    if (!c.shown) {
      EXPECT_EQ(chooser(), nullptr);
      EXPECT_EQ(failureShown(), QStringLiteral("<none>"));
      continue;
    }
    ASSERT_NE(chooser(), nullptr) << "the chooser stays";
    EXPECT_EQ(failureShown(), *c.shown);
    EXPECT_TRUE(isShowingFailureSnackBar(*messages_));
    EXPECT_TRUE(chooser()->findChild<QPushButton*>(QStringLiteral("onboardingLoadSample"))->isEnabled());
    if (*c.shown == kHasAccounts) testsupport::saveScreenshot(*window_, QStringLiteral("onboarding_sample_failed"));
    chooser()->close();
    settle();
  }
}

TEST_F(OnboardingTest, ImportClosesTheChooserWhenTheImportScreenCloses) {
  start();
  OnboardingChooserPage& page = chooserAlone();
  const QFuture<void> closed = page.closed();
  click(page, "onboardingImport");
  ASSERT_EQ(import_->opened.size(), 1U);
  EXPECT_EQ(import_->opened.front(), &page) << "opened over the chooser";
  ASSERT_NE(chooser(), nullptr);
  EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("onboardingStartFresh"))->isEnabled());
  import_->page.promise->finish();
  eventually([&] { return chooser() == nullptr; });
  EXPECT_EQ(chooser(), nullptr);
  EXPECT_TRUE(closed.isFinished());
}

TEST_F(OnboardingTest, NothingFollowsOnceTheShellIsGone) {
  start();
  // A shell that is not shown is not onboarded, and the marker stays unset.
  window_->hide();
  ASSERT_EQ(wait(maybeShowOnboarding(shell_, *container_)), nullptr);
  EXPECT_EQ(marker(), std::nullopt);

  window_->show();
  settle();
  QFuture<void> onboarding = maybeShowOnboarding(shell_, *container_);
  eventually([&] { return chooser() != nullptr; });
  ASSERT_NE(chooser(), nullptr);
  delete window_;
  window_ = nullptr;
  ASSERT_EQ(wait(onboarding), nullptr);
  settle();
  for (QWidget* each : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(each->isVisible() && (qobject_cast<QDialog*>(each) != nullptr)) << each->objectName().toStdString();
  }
}

TEST_F(OnboardingTest, TheShellOnboardsAnEmptyDocumentOnceItIsFirstShown) {
  start();
  auto* shell = new AppShell(*container_);
  window_->setCentralWidget(shell);  // in place of the plain shell
  settle();
  eventually([&] { return chooser() != nullptr; });
  ASSERT_NE(chooser(), nullptr);
  EXPECT_EQ(marker(), QStringLiteral("true"));
  click(*chooser(), "onboardingStartFresh");
  eventually([&] { return chooser() == nullptr; });
  EXPECT_EQ(chooser(), nullptr);
}

}  // namespace
}  // namespace pv
