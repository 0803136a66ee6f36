#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/testing/fake_clock.h"
#include "screenshots.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/list_actions.h"
#include "ui/foundation/lists/list_export.h"
#include "ui/foundation/lists/print_requests.h"
#include "reports/grid/report_grid.h"
#include "app/state/state_container.h"

namespace pv {
namespace {

ReportGrid displayed() {
  return {.headers = {QStringLiteral("Name"), QStringLiteral("Value")},
          .numeric = {false, true},
          .rows = {{QStringLiteral("Acme \"A\" & <Co>"), QStringLiteral("$1,234.50")},
                   {QStringLiteral("Beta"), QStringLiteral("$2.00")}},
          .totals = QStringList{QStringLiteral("Total"), QStringLiteral("$1,236.50")},
          .subtotalRows = {1}};
}

ReportGrid plainValues() {
  ReportGrid grid = displayed();
  grid.rows = {{QStringLiteral("Acme \"A\" & <Co>"), QStringLiteral("1234.5")}, {QStringLiteral("Beta"), QStringLiteral("2")}};
  grid.totals = QStringList{QStringLiteral("Total"), QStringLiteral("1236.5")};
  return grid;
}

TEST(ExportGridText, EachFormatTakesItsGridAndAnyOtherKeyIsRefused) {
  EXPECT_EQ(exportFormats(), (QStringList{QStringLiteral("csv"), QStringLiteral("html"), QStringLiteral("txt")}));
  EXPECT_EQ(exportGridText(QStringLiteral("csv"), plainValues(), displayed(), QStringLiteral("T")), gridToCsv(plainValues()));
  EXPECT_EQ(exportGridText(QStringLiteral("txt"), plainValues(), displayed(), QStringLiteral("T")), gridToTxt(displayed()));
  EXPECT_EQ(exportGridText(QStringLiteral("html"), plainValues(), displayed(), QStringLiteral("T")),
            gridToHtml(displayed(), QStringLiteral("T")));
  try {
    (void)exportGridText(QStringLiteral("CSV"), plainValues(), displayed(), QStringLiteral("T"));
    ADD_FAILURE() << "an upper-case key is not a format";
  } catch (const ArgumentValueError& error) {
    EXPECT_EQ(error.field(), "format");
    EXPECT_EQ(std::string(error.what()), "format: is not one of \"csv\", \"html\" and \"txt\"");
  }
}

class SaveGridExport : public ::testing::Test {
 protected:
  SaveGridExport() { window.resize(500, 300); }

  QString shown() const {
    const SnackBar* bar = host->current();
    return bar == nullptr ? QString() : bar->findChild<QLabel*>(QStringLiteral("snackBarMessage"))->text();
  }
  // A panel that answers `answer` and remembers what it was asked.
  SavePanel panel(std::optional<QString> answer) {
    return [this, answer](const QString& name, const QString& filter) {
      asked.emplace_back(name, filter);
      return answer;
    };
  }
  QByteArray contentOf(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  QWidget window;
  SnackBarHost* host = new SnackBarHost(&window, clock);
  std::vector<std::pair<QString, QString>> asked;
};

TEST_F(SaveGridExport, WritesTheChosenFormatAndSaysWhere) {
  const struct {
    const char* format;
    QString expected;
  } cases[] = {{"csv", gridToCsv(plainValues())}, {"txt", gridToTxt(displayed())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const QString format = QString::fromLatin1(c.format);
    const QString path = folder.filePath(QStringLiteral("Portfolio.") + format);
    saveGridExport(&window, *host, QStringLiteral("Portfolio"), plainValues(), format, displayed(),
                   panel(path));
    EXPECT_EQ(asked.back(), (std::pair<QString, QString>{QStringLiteral("Portfolio.") + format,
                                                         format.toUpper() + QStringLiteral(" (*.") + format + ")"}));
    EXPECT_EQ(contentOf(path), c.expected.toUtf8());
    EXPECT_EQ(shown(), QStringLiteral("Saved to ") + path);
    EXPECT_FALSE(isShowingFailureSnackBar(*host));
    host->hideCurrent();
  }
}

TEST_F(SaveGridExport, ACancelSaysNothingAndAFailureChangesNothing) {
  saveGridExport(&window, *host, QStringLiteral("Schedule"), plainValues(), QStringLiteral("csv"), displayed(),
                 panel(std::nullopt));
  EXPECT_EQ(host->current(), nullptr) << "cancelled: no message at all";

  // The chosen place is a folder: the write fails and the folder is left as it was.
  const QString taken = folder.filePath(QStringLiteral("taken"));
  ASSERT_TRUE(QDir().mkpath(taken));
  saveGridExport(&window, *host, QStringLiteral("Schedule"), plainValues(), QStringLiteral("csv"), displayed(),
                 panel(taken));
  EXPECT_TRUE(shown().startsWith(QStringLiteral("Export failed: could not write ") + taken)) << shown().toStdString();
  EXPECT_TRUE(isShowingFailureSnackBar(*host));
  EXPECT_TRUE(QFileInfo(taken).isDir());
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList()) << "nothing half-written";
  clock->advance(std::chrono::seconds(30));
  EXPECT_TRUE(isShowingFailureSnackBar(*host)) << "stays until closed";
  testsupport::saveScreenshot(window, QStringLiteral("export_failed"));

  asked.clear();
  saveGridExport(&window, *host, QStringLiteral("Schedule"), plainValues(), QStringLiteral("pdf"), displayed(),
                 panel(folder.filePath(QStringLiteral("x.pdf"))));
  EXPECT_TRUE(asked.empty()) << "no panel when the text cannot be built";
  host->current()->findChild<QToolButton*>(QStringLiteral("snackBarClose"))->click();
  EXPECT_EQ(shown(), QStringLiteral("Export failed: format: is not one of \"csv\", \"html\" and \"txt\""))
      << "a second failure queues its own bar";
}

TEST_F(SaveGridExport, SaveTextFileReplacesTheWholeFileAndLetsFailuresThrough) {
  const QString path = folder.filePath(QStringLiteral("Accounts.csv"));
  EXPECT_EQ(saveTextFile(QStringLiteral("a longer first text ≈\n"), QStringLiteral("csv"), QStringLiteral("Accounts.csv"),
                         panel(path)),
            path);
  EXPECT_EQ(saveTextFile(QStringLiteral("short\n"), QStringLiteral("csv"), QStringLiteral("Accounts.csv"), panel(path)),
            path);
  EXPECT_EQ(contentOf(path), QByteArray("short\n")) << "the second save leaves nothing of the first";
  EXPECT_EQ(asked.back(), (std::pair<QString, QString>{QStringLiteral("Accounts.csv"), QStringLiteral("CSV (*.csv)")}));

  const QString other = folder.filePath(QStringLiteral("other.txt"));
  EXPECT_EQ(saveTextFile(QStringLiteral("x"), QStringLiteral("txt"), QStringLiteral("other.txt"), panel(std::nullopt)),
            std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(other)) << "a cancel writes nothing";

  const SavePanel broken = [](const QString&, const QString&) -> std::optional<QString> {
    throw ArgumentValueError("panel", "is not available", "");
  };
  try {
    (void)saveTextFile(QStringLiteral("x"), QStringLiteral("txt"), QStringLiteral("other.txt"), broken);
    ADD_FAILURE() << "the panel's failure is the caller's";
  } catch (const ArgumentValueError& error) {
    EXPECT_EQ(std::string(error.what()), "panel: is not available");
  }
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Accounts.csv")});
}

QStringList menuTexts(const QToolButton& button) {
  QStringList texts;
  for (const QAction* action : button.menu()->actions()) texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

TEST(ListActions, OneShareMenuBelow600PixelsAndTwoPillsFrom600) {
  QStringList exported;
  int printed = 0;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* actions = new ListActions(QStringLiteral("Export portfolio"), QStringLiteral("Print portfolio"),
                                  [&exported](const QString& f) { exported.append(f); }, [&printed] { ++printed; });
  layout->addWidget(actions);
  layout->addStretch();
  window.resize(599, 200);
  window.show();

  auto* menu = actions->findChild<QToolButton*>(QStringLiteral("list-actions-menu"));
  // The controls have no meta-object of their own: look them up by name.
  auto* exportPill = static_cast<ListExportPill*>(actions->findChild<QWidget*>(QStringLiteral("list-export-pill")));
  auto* printPill = static_cast<ListPrintPill*>(actions->findChild<QWidget*>(QStringLiteral("list-print-pill")));
  ASSERT_NE(exportPill, nullptr);
  ASSERT_NE(printPill, nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(exportPill->isVisible());
  EXPECT_FALSE(printPill->isVisible());
  EXPECT_EQ(menu->toolTip(), QStringLiteral("Export portfolio"));
  EXPECT_EQ(menuTexts(*menu), (QStringList{QStringLiteral("CSV"), QStringLiteral("HTML"), QStringLiteral("TXT"),
                                           QStringLiteral("-"), QStringLiteral("Print")}));
  menu->menu()->actions().at(2)->trigger();
  menu->menu()->actions().at(4)->trigger();
  EXPECT_EQ(exported, QStringList{QStringLiteral("txt")});
  EXPECT_EQ(printed, 1);
  testsupport::saveScreenshot(window, QStringLiteral("list_actions_compact"));

  window.resize(600, 200);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(exportPill->isVisible());
  EXPECT_TRUE(printPill->isVisible());
  EXPECT_EQ(exportPill->button().text(), QStringLiteral("Export"));
  EXPECT_EQ(exportPill->button().accessibleName(), QStringLiteral("Export portfolio"));
  EXPECT_EQ(menuTexts(exportPill->button()), (QStringList{QStringLiteral("CSV"), QStringLiteral("HTML"), QStringLiteral("TXT")}));
  exportPill->button().menu()->actions().at(0)->trigger();
  EXPECT_EQ(exported.back(), QStringLiteral("csv"));
  EXPECT_EQ(printPill->button().text(), QStringLiteral("Print"));
  EXPECT_EQ(printPill->button().toolTip(), QStringLiteral("Print portfolio"));
  printPill->button().click();
  EXPECT_EQ(printed, 2);
  testsupport::saveScreenshot(window, QStringLiteral("list_actions_wide"));
}

TEST(ListPrintPill, ASymbolButtonInANarrowWindow) {
  int printed = 0;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* pill = new ListPrintPill(QStringLiteral("Print accounts"), [&printed] { ++printed; });
  layout->addWidget(pill);
  window.resize(400, 100);
  window.show();
  EXPECT_TRUE(pill->button().text().isEmpty());
  EXPECT_EQ(pill->button().accessibleName(), QStringLiteral("Print accounts"));
  pill->button().click();
  EXPECT_EQ(printed, 1);
}

TEST(PrintRequests, AScreenPrintsOnEachRequestWhileShownAndNotLater) {
  StateContainer state;
  int printed = 0;
  QWidget screen;
  printOnRequest(screen, state, schedulePrintRequestProvider, [&printed] { ++printed; });
  screen.show();
  EXPECT_EQ(printed, 0) << "the counter's first value is no request";
  requestPrint(state, schedulePrintRequestProvider);
  requestPrint(state, portfolioPrintRequestProvider);
  EXPECT_EQ(printed, 1);
  screen.hide();
  requestPrint(state, schedulePrintRequestProvider);
  screen.show();
  EXPECT_EQ(printed, 1) << "a request made while hidden is not acted on later";
  requestPrint(state, schedulePrintRequestProvider);
  EXPECT_EQ(printed, 2);
  EXPECT_EQ(state.read(schedulePrintRequestProvider), 3);
  EXPECT_EQ(state.read(accountsPrintRequestProvider), 0);
}

}  // namespace
}  // namespace pv
