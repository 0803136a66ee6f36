// The two "Load sample data" buttons over the application's own sample
// loader and a real document.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "documents/tests/manager_fixture.h"
#include "import/import_overrides.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/home/page/dashboard_page.h"
#include "ui/shell/welcome/onboarding_chooser_page.h"

namespace pv {
namespace {

class SampleDataButtonsTest : public testsupport::ManagerFixture {
 protected:
  ~SampleDataButtonsTest() override {
    window_.reset();
    container_.reset();
  }

  // The manager, with the application's sample loader over the checkout's
  // assets, on a fresh document of its own.
  void startOn(const char* name) {
    // The fixture's services stand over the import's.
    std::vector<Override> all = importOverrides();
    for (Override& each : overrides()) all.push_back(std::move(each));
    const QString assets = qEnvironmentVariable("PV_SOURCE_ASSETS");
    all.push_back(Override::of(assetsFolderProvider, ComputedProvider<QString>(QStringLiteral("assetsFolderProvider"),
                                                                               [assets](Ref&) { return assets; })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    ASSERT_EQ(wait(manager().defaultDocumentChain()), nullptr);
    makeDocument(file(name));
    ASSERT_EQ(wait(manager().openDocument(file(name))), nullptr);
    window_ = std::make_unique<QMainWindow>();
    messages_ = new SnackBarHost(window_.get(), std::make_shared<SystemClock>());
    window_->resize(1000, 720);
    window_->show();
    settle();
  }

  [[nodiscard]] QStringList column(const QString& sql) {
    return session()
        .database
        ->run<QStringList>([sql](Connection& connection) {
          Statement select = connection.prepare(sql);
          QStringList out;
          while (select.step()) out << (select.row().isNull(0) ? QStringLiteral("NULL") : select.row().text(0));
          return out;
        })
        .result();
  }
  [[nodiscard]] QString shownFailure() const {
    SnackBar* bar = messages_->current();
    return bar == nullptr ? QString() : bar->content().message;
  }
  void expectTheSample() {
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM accounts ORDER BY name")),
              (QStringList{QStringLiteral("Brokerage"), QStringLiteral("Checking"), QStringLiteral("Credit Card"),
                           QStringLiteral("Savings"), QStringLiteral("Travel (EUR)")}));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM investments")), QStringList{QStringLiteral("12")});
    EXPECT_EQ(column(QStringLiteral("SELECT value FROM settings WHERE key = 'legacy_import_reader_v'")),
              QStringList{QStringLiteral("2")});
  }
  // Once the page has built the button and it can be pressed.
  void press(QWidget& in, const char* name) {
    const auto ready = [&]() -> QPushButton* {
      auto* button = in.findChild<QPushButton*>(QString::fromLatin1(name));
      return button != nullptr && button->isVisible() && button->isEnabled() ? button : nullptr;
    };
    eventually(ready);
    QPushButton* button = ready();
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }

  std::unique_ptr<QMainWindow> window_;
  SnackBarHost* messages_ = nullptr;
};

TEST_F(SampleDataButtonsTest, TheChoosersButtonFillsTheDocumentAndThenRefusesASecondLoad) {
  startOn("Chooser.pvdb");
  QPointer<OnboardingChooserPage> chooser = new OnboardingChooserPage(*container_);
  chooser->showOver(window_.get());
  press(*chooser, "onboardingLoadSample");
  eventually([&] { return chooser.isNull() || !chooser->isVisible(); });
  ASSERT_TRUE(chooser.isNull() || !chooser->isVisible()) << shownFailure().toStdString();
  expectTheSample();

  // The document now has accounts: the same button says so and adds nothing.
  QPointer<OnboardingChooserPage> again = new OnboardingChooserPage(*container_);
  again->showOver(window_.get());
  press(*again, "onboardingLoadSample");
  eventually([&] { return !shownFailure().isEmpty(); });
  EXPECT_EQ(shownFailure(), QStringLiteral("This document already has accounts. Import creates a fresh document "
                                           "\u2014 open or create an empty one first."));
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
  expectTheSample();
  again->close();
}

TEST_F(SampleDataButtonsTest, TheDashboardsButtonFillsTheDocumentAndLeavesTheWelcome) {
  startOn("Dashboard.pvdb");
  auto* page = new DashboardPage(*container_);
  window_->setCentralWidget(page);
  press(*page, "dashboard-load-sample");
  const auto welcomeGone = [&] {
    QWidget* welcome = page->findChild<QWidget*>(QStringLiteral("dashboard-welcome"));
    return welcome == nullptr || !welcome->isVisibleTo(page);
  };
  eventually(welcomeGone);
  ASSERT_TRUE(welcomeGone()) << shownFailure().toStdString();
  expectTheSample();
}

}  // namespace
}  // namespace pv
