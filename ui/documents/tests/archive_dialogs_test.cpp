#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/state/state_container.h"
#include "core/testing/fake_clock.h"
#include "documents/commands/file_panels.h"
#include "ui/documents/archive/archive_command.h"
#include "ui/documents/archive/archive_dialogs.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/date_picker.h"
#include "app/preferences/date_format_preference.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

class NoPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return std::nullopt; }
  std::optional<QString> pickSaveLocation(const QString&) override { return std::nullopt; }
};

// A window with a message area and a context widget inside it.
class ArchiveScreens : public ::testing::Test {
 protected:
  ArchiveScreens() {
    window.resize(640, 480);
    context = new QWidget(&window);
    area = new SnackBarHost(&window, clock);
    window.show();
  }
  static void spin() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  template <class T>
  static T* find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QLatin1StringView(name)) return dynamic_cast<T*>(top);
      if (auto* found = top->findChild<QWidget*>(QString::fromLatin1(name))) return dynamic_cast<T*>(found);
    }
    return nullptr;
  }
  static void click(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    spin();
  }
  template <class T>
  static T settled(QFuture<T> future) {
    for (int i = 0; i < 200 && !future.isFinished(); ++i) spin();
    EXPECT_TRUE(future.isFinished());
    if constexpr (!std::is_void_v<T>) return future.result();
  }
  std::string shownMessage() const {
    return area->current() == nullptr ? std::string() : area->current()->content().message.toStdString();
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 1, 2), QTime(9, 0), Qt::UTC));
  StateContainer container{{Override::of(loftdeskDateFormatProvider,
                                         ComputedProvider<LoftdeskDateFormat>(QStringLiteral("format"), [](Ref&) {
                                           return LoftdeskDateFormat(DateOrder::yearFirst);
                                         }))}};
  QWidget window;
  QWidget* context;
  SnackBarHost* area;
  const AppLocalizationsEn words;
};

TEST_F(ArchiveScreens, TheDialogAnswersWithThePickedDayAndTheCheckbox) {
  QFuture<std::optional<ArchiveChoice>> asked = ArchiveDialog::ask(context, container);
  spin();
  auto* date = find<QPushButton>("archive-date");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  EXPECT_FALSE(find<QCheckBox>("archive-delete")->isChecked());
  EXPECT_EQ(find<QDialog>("archive-dialog")->windowTitle(), QStringLiteral("Archive"));

  // The picker is modal: answer it from the event loop it runs.
  QTimer::singleShot(0, [] {
    auto* picker = find<LoftdeskDatePicker>("date-picker");
    ASSERT_NE(picker, nullptr);
    picker->calendar().setSelectedDate(QDate(2023, 12, 31));
    QTest::mouseClick(find<QPushButton>("date-picker-ok"), Qt::LeftButton);
  });
  QTest::mouseClick(date, Qt::LeftButton);
  spin();
  EXPECT_EQ(date->text(), QStringLiteral("2023-12-31"));
  // Cancelling the picker keeps the day.
  QTimer::singleShot(0, [] { QTest::mouseClick(find<QPushButton>("date-picker-cancel"), Qt::LeftButton); });
  QTest::mouseClick(date, Qt::LeftButton);
  spin();
  EXPECT_EQ(date->text(), QStringLiteral("2023-12-31"));

  QTest::mouseClick(find<QCheckBox>("archive-delete"), Qt::LeftButton);
  testsupport::saveScreenshot(*find<QDialog>("archive-dialog"), QStringLiteral("archive_dialog"));
  click("archive-ok");
  EXPECT_EQ(settled(asked), (ArchiveChoice{QDate(2023, 12, 31), true}));

  QFuture<std::optional<ArchiveChoice>> cancelled = ArchiveDialog::ask(context, container);
  spin();
  click("archive-cancel");
  EXPECT_EQ(settled(cancelled), std::nullopt);
}

TEST_F(ArchiveScreens, TheConfirmationsAnswerYesOnlyForOk) {
  for (const int n : {1, 3}) {
    SCOPED_TRACE(n);
    QFuture<bool> confirmed = confirmArchiveRemoval(context, container, ArchivePlan{n});
    spin();
    auto* box = find<QMessageBox>("archive-confirm-dialog");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Remove the archived transactions?"));
    EXPECT_EQ(box->text(), words.archiveConfirmBody(n));
    EXPECT_TRUE(box->text().startsWith(n == 1 ? QStringLiteral("1 transaction will be removed")
                                              : QStringLiteral("3 transactions will be removed")));
    if (n == 1) testsupport::saveScreenshot(*box, QStringLiteral("archive_confirm_removal"));
    click(n == 1 ? "archive-confirm" : "archive-confirm-cancel");
    EXPECT_EQ(settled(confirmed), n == 1);
  }

  QFuture<bool> replaced = confirmArchiveReplace(context, container, QStringLiteral("/tmp/2023.pvdb"));
  spin();
  auto* box = find<QMessageBox>("archive-replace-dialog");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("A file named /tmp/2023.pvdb already exists. Replace it?"));
  click("archive-replace");
  EXPECT_TRUE(settled(replaced));
  QFuture<bool> closed = confirmArchiveReplace(context, container, QStringLiteral("/tmp/2023.pvdb"));
  spin();
  find<QMessageBox>("archive-replace-dialog")->reject();
  EXPECT_FALSE(settled(closed));
}

TEST_F(ArchiveScreens, EachResultShowsItsMessage) {
  ArchiveWritten written{QStringLiteral("/tmp/2023.pvdb"), 1, {}};
  struct Case {
    ArchiveFlowKind kind;
    std::optional<ArchiveOutcome> outcome;
    QString text;
    bool failure;
  };
  const Case cases[] = {
      {ArchiveFlowKind::archived, ArchiveOutcome{written, std::nullopt, ArchiveStop::none},
       QStringLiteral("Archived 1 transaction to /tmp/2023.pvdb."), false},
      {ArchiveFlowKind::archivedAndRemoved, ArchiveOutcome{written, ArchiveRemoval{4}, ArchiveStop::none},
       QStringLiteral("Archived to /tmp/2023.pvdb and removed 4 transactions from this document."), false},
      {ArchiveFlowKind::failed, std::nullopt,
       QStringLiteral("The archive could not be saved. Nothing was removed from this document."), true},
      {ArchiveFlowKind::notRemovedNoBackup, ArchiveOutcome{written, std::nullopt, ArchiveStop::noBackup},
       QStringLiteral("The archive was saved, but a backup of this document could not be made first, so nothing "
                      "was removed."),
       true},
      {ArchiveFlowKind::notRemovedDocumentChanged, ArchiveOutcome{written, std::nullopt, ArchiveStop::documentChanged},
       QStringLiteral("The archive was saved, but this document was closed or replaced meanwhile, so nothing was "
                      "removed."),
       true},
      {ArchiveFlowKind::notRemovedBalance, std::nullopt,
       QStringLiteral("The archive was saved, but removing the transactions would have changed an account balance, "
                      "so nothing was removed."),
       true},
      {ArchiveFlowKind::notRemovedFailed, ArchiveOutcome{written, std::nullopt, ArchiveStop::removalFailed},
       QStringLiteral("The archive was saved, but removing the transactions failed, so nothing was removed."), true},
      {ArchiveFlowKind::cancelled, std::nullopt, QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    while (area->current() != nullptr) area->hideCurrent();
    const ArchiveFlowResult result{c.kind, c.outcome, nullptr};
    QFuture<void> command = runArchiveCommand(context, container, std::make_shared<NoPanels>(),
                                              [result](ArchivePrompts&) { return QtFuture::makeReadyFuture(result); });
    settled(command);
    EXPECT_EQ(shownMessage(), c.text.toStdString());
    EXPECT_EQ(isShowingFailureSnackBar(*area), c.failure);
    if (c.kind == ArchiveFlowKind::archivedAndRemoved) {
      EXPECT_EQ(area->current()->content().duration, std::chrono::milliseconds(6000));
      testsupport::saveScreenshot(window, QStringLiteral("archive_result_message"));
    }
  }
}

TEST_F(ArchiveScreens, ASecondCommandWhileOneRunsDoesNothing) {
  int flows = 0;
  const ArchiveFlowRunner askDate = [&flows](ArchivePrompts& prompts) {
    ++flows;
    return prompts.chooseDate().then(
        [](const std::optional<ArchiveChoice>&) { return ArchiveFlowResult{ArchiveFlowKind::cancelled, {}, {}}; });
  };
  QFuture<void> first = runArchiveCommand(context, container, std::make_shared<NoPanels>(), askDate);
  spin();
  ASSERT_NE(find<QDialog>("archive-dialog"), nullptr);
  QFuture<void> second = runArchiveCommand(context, container, std::make_shared<NoPanels>(), askDate);
  EXPECT_TRUE(second.isFinished());
  EXPECT_EQ(flows, 1);
  click("archive-cancel");
  settled(first);
  EXPECT_FALSE(container.read(archiveCommandRunningProvider));
  EXPECT_EQ(shownMessage(), std::string());

  // A failing flow clears the mark too, and its error reaches the caller.
  QFuture<void> failing = runArchiveCommand(context, container, std::make_shared<NoPanels>(), [](ArchivePrompts&) {
    return QtFuture::makeExceptionalFuture<ArchiveFlowResult>(std::make_exception_ptr(std::runtime_error("lost")));
  });
  for (int i = 0; i < 50 && !failing.isFinished(); ++i) spin();
  EXPECT_THROW(failing.waitForFinished(), std::runtime_error);
  EXPECT_FALSE(container.read(archiveCommandRunningProvider));
  QFuture<void> third = runArchiveCommand(context, container, std::make_shared<NoPanels>(), askDate);
  spin();
  EXPECT_EQ(flows, 2);
  click("archive-cancel");
  settled(third);
}

}  // namespace
}  // namespace pv
