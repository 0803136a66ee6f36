#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <memory>
#include <vector>

#include "app/state/state_container.h"
#include "app/tests/preference_fixture.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/tests/manager_fixture.h"
#include "ui/home/page/dashboard_page.h"
#include "ui/import/unified/import_screen_overrides.h"
#include "ui/import/unified/unified_import_page.h"
#include "ui/shell/root/pennyvane_app.h"
#include "ui/shell/welcome/onboarding_chooser_page.h"

namespace pv {
namespace {

// Every place a user starts an import, as start-up wires it, over a real
// temporary document.
class ImportEntries : public testsupport::ManagerFixture {
 protected:
  ImportEntries() {
    std::vector<Override> all = overrides();
    all.push_back(preferences_.folderOverride());
    for (Override& each : importScreenOverrides()) all.push_back(std::move(each));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    window_.resize(1000, 760);
  }
  ~ImportEntries() override {
    for (auto* page : window_.findChildren<UnifiedImportPage*>()) page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void showRoot() {
    window_.setCentralWidget(new PennyvaneApp(*container_));
    window_.show();
  }
  [[nodiscard]] bool importShown() const {
    const auto shown = [&] {
      for (auto* page : window_.findChildren<UnifiedImportPage*>()) {
        if (page->isVisible()) return true;
      }
      return false;
    };
    eventually(shown);
    return shown();
  }
  // The visible button `name`, once it is there and enabled.
  QPushButton* button(const char* name) {
    QPushButton* found = nullptr;
    eventually([&] {
      for (auto* each : window_.findChildren<QPushButton*>(QString::fromLatin1(name))) {
        if (each->isVisible() && each->isEnabled()) found = each;
      }
      return found != nullptr;
    });
    return found;
  }

  testsupport::PreferenceFolder preferences_;
  QMainWindow window_;
};

TEST_F(ImportEntries, TheFileMenuOpensTheImportPage) {
  showRoot();
  auto* import = window_.menuBar()->findChild<QAction*>(QStringLiteral("file.import"));
  ASSERT_NE(import, nullptr);
  ASSERT_TRUE(import->isEnabled());
  import->trigger();
  EXPECT_TRUE(importShown());
}

TEST_F(ImportEntries, TheWelcomePageOpensTheImportPageWithNoDocumentOpen) {
  showRoot();
  ASSERT_EQ(wait(documentManagerOf(*container_).closeDocument()), nullptr);
  QPushButton* import = button("welcomeImport");
  ASSERT_NE(import, nullptr);
  import->click();
  EXPECT_TRUE(importShown());
}

TEST_F(ImportEntries, TheOnboardingChooserAndTheDashboardOpenTheImportPage) {
  window_.setCentralWidget(new QWidget);
  window_.show();
  auto* chooser = new OnboardingChooserPage(*container_);
  chooser->showOver(&window_);
  QPushButton* fromChooser = button("onboardingImport");
  ASSERT_NE(fromChooser, nullptr);
  fromChooser->click();
  ASSERT_TRUE(importShown());
  for (auto* page : window_.findChildren<UnifiedImportPage*>()) page->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  window_.setCentralWidget(new DashboardPage(*container_));
  QPushButton* fromDashboard = button("dashboard-import");
  ASSERT_NE(fromDashboard, nullptr);
  fromDashboard->click();
  EXPECT_TRUE(importShown());
}

}  // namespace
}  // namespace pv
