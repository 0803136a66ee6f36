#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <memory>

#include "app/state/state_container.h"
#include "core/decimal.h"
#include "documents/launch/launch_state.h"
#include "app/preferences/number_format_preference.h"
#include "ui/foundation/design/app_style.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/preference_fixture.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/root/pennyvane_app.h"
#include "ui/shell/root/split_number_marks.h"

namespace pv {
namespace {

using AppPage = PennyvaneApp::Page;

const SettableProvider<NumberMarks> testMarks(QStringLiteral("testMarks"), NumberMarks{});

class ApplicationRoot : public ::testing::Test {
 protected:
  ApplicationRoot()
      : container_(folder_.container({Override::of(
            numberMarksProvider, ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                               [](Ref& ref) { return ref.watch(testMarks); }))})) {}

  PennyvaneApp& root() {
    if (window_.centralWidget() == nullptr) {
      window_.setCentralWidget(new PennyvaneApp(*container_));
      window_.resize(1180, 760);
    }
    return *static_cast<PennyvaneApp*>(window_.centralWidget());
  }
  void session(DocumentSession next) { container_->controller(documentManagerProvider).setSession(std::move(next)); }
  static void waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  testsupport::PreferenceFolder folder_;
  std::unique_ptr<StateContainer> container_;
  QMainWindow window_;
};

TEST_F(ApplicationRoot, ShowsTheWelcomePageThePlaceholderOrTheShell) {
  struct Case {
    bool closed;
    bool cover;
    bool fileCover;
    AppPage page;
    const char* name;
  };
  const Case cases[] = {
      {false, false, false, AppPage::shell, "AppShell"},
      {false, true, false, AppPage::launchPlaceholder, "launchPlaceholder"},
      {false, false, true, AppPage::launchPlaceholder, "launchPlaceholder"},
      {true, true, true, AppPage::welcome, "welcomePage"},
      {true, false, false, AppPage::welcome, "welcomePage"},
      {false, false, false, AppPage::shell, "AppShell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    container_->set(launchCoverProvider, c.cover);
    container_->set(launchFileCoverProvider, c.fileCover);
    session({nullptr, QString(), c.closed, QStringLiteral("Pennyvane")});
    EXPECT_EQ(root().page(), c.page);
    ASSERT_NE(root().currentPage(), nullptr);
    EXPECT_EQ(root().currentPage()->objectName(), QLatin1String(c.name));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page replaced is gone: one page at a time.
    EXPECT_EQ(root().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  }
}

TEST_F(ApplicationRoot, ThePlaceholderShowsOnlyTheBrandMark) {
  container_->set(launchCoverProvider, true);
  window_.show();
  ASSERT_EQ(root().page(), AppPage::launchPlaceholder);
  EXPECT_NE(root().currentPage()->findChild<QWidget*>(QStringLiteral("launchPlaceholderMark")), nullptr);
  EXPECT_EQ(root().currentPage()->findChildren<QWidget*>().size(), 1);
  QCoreApplication::processEvents();
  testsupport::saveScreenshot(window_, QStringLiteral("launch_placeholder"));
  container_->set(launchCoverProvider, false);
  session({nullptr, QString(), true, QStringLiteral("Pennyvane")});
  QCoreApplication::processEvents();
  testsupport::saveScreenshot(window_, QStringLiteral("welcome_page_stand_in"));
}

TEST_F(ApplicationRoot, TitlesTheWindowAfterTheOpenDocument) {
  root();
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("Pennyvane Loftdesk"));
  session({nullptr, QStringLiteral("/docs/Household.pvdb"), false, QStringLiteral("Household")});
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("Household — Pennyvane Loftdesk"));
  session({nullptr, QString(), false, QStringLiteral("Pennyvane")});
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("Pennyvane Loftdesk"));
}

TEST_F(ApplicationRoot, TheToolsMenuOpensTheCalculators) {
  root();
  window_.show();
  const std::pair<const char*, const char*> commands[] = {{"tools.loanCalculator", "loan-calculator"},
                                                          {"tools.mortgageCalculator", "mortgage-calculator"},
                                                          {"tools.savingsCalculator", "savings-calculator"}};
  for (const auto& [command, name] : commands) {
    SCOPED_TRACE(command);
    auto* action = window_.menuBar()->findChild<QAction*>(QString::fromLatin1(command));
    ASSERT_NE(action, nullptr);
    action->trigger();
    const QString dialogName = QString::fromLatin1(name);
    waitFor([&] { return window_.findChild<QDialog*>(dialogName) != nullptr; });
    auto* dialog = window_.findChild<QDialog*>(dialogName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
  }
}

TEST_F(ApplicationRoot, FileImportIsOffered) {
  root();
  window_.show();
  auto* import = window_.menuBar()->findChild<QAction*>(QStringLiteral("file.import"));
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->text(), QStringLiteral("Import…"));
  EXPECT_TRUE(import->isEnabled());
  EXPECT_NE(import->toolTip(), QStringLiteral("Import is not available in this build."));
}

TEST_F(ApplicationRoot, EveryDialogSitsCentredOnTheWindowAsItGrows) {
  root();
  window_.setGeometry(20, 20, 760, 560);  // inside the test screen
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  QPointer<QDialog> dialog = new QDialog(root().currentPage());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->resize(200, 100);
  dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  dialog->resize(300, 420);
  EXPECT_LE((dialog->frameGeometry().center() - window_.frameGeometry().center()).manhattanLength(), 2);
  dialog->close();
}

TEST_F(ApplicationRoot, PagesGetAnAmountParserOnlyWithACommaDecimalMark) {
  root();
  SplitNumberMarks below = splitNumberMarksOf(root().currentPage());
  EXPECT_EQ(below.marks, NumberMarks{});
  EXPECT_FALSE(below.parseAmount);

  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  container_->set(testMarks, comma);
  below = splitNumberMarksOf(root().currentPage());
  EXPECT_EQ(below.marks, comma);
  ASSERT_TRUE(below.parseAmount);
  EXPECT_EQ(below.parseAmount(QStringLiteral("1.234,56")), Decimal::parse(std::string_view("1234.56")));
}

TEST_F(ApplicationRoot, AppliesTheThemeWhileItLivesAndHandsTheOldOneBack) {
  const QPalette before = QApplication::palette();
  container_->controller(themeControllerProvider).setMode(ThemeMode::light);
  const ThemeChoice light = container_->read(themeControllerProvider);
  root();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.light().palette().color(QPalette::Window));
  const auto outlineNow = [] {
    const auto* style = dynamic_cast<const AppStyle*>(QApplication::style());
    return style != nullptr ? style->scheme().outlineVariant : QColor();
  };
  EXPECT_EQ(outlineNow(), light.light().scheme.outlineVariant);

  container_->controller(themeControllerProvider).setMode(ThemeMode::dark);
  const AppTheme darkTheme = container_->read(themeControllerProvider).dark();
  const QColor dark = darkTheme.palette().color(QPalette::Window);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), dark);  // it fades over 200 ms
  EXPECT_EQ(outlineNow(), light.light().scheme.outlineVariant) << "the shapes change at the end";
  waitFor([&] { return QApplication::palette().color(QPalette::Window) == dark; });
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark);
  waitFor([&] { return outlineNow() == darkTheme.scheme.outlineVariant; });
  EXPECT_EQ(outlineNow(), darkTheme.scheme.outlineVariant);

  delete window_.takeCentralWidget();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
  EXPECT_EQ(dynamic_cast<const AppStyle*>(QApplication::style()), nullptr);
}

}  // namespace
}  // namespace pv
