#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "ui/cloud/devices/owner_device_removal_dialogs.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;
using Line = RemovalReportLine;

PartitionRef partition(const char* doc) { return PartitionRef{QString::fromLatin1(doc), u"p1"_s}; }

OwnerDeviceRemovalResult reportOf(OwnerDeviceRemovalReport report) {
  return OwnerDeviceRemovalProgress{std::move(report)};
}

QStringList texts(const QList<Line>& lines) {
  QStringList out;
  for (const Line& line : lines) out.append(line.text);
  return out;
}

TEST(OwnerDeviceRemovalTexts, TitlesAndRefusalCopy) {
  EXPECT_EQ(ownerDeviceRemoveChoiceTitle(u"Pixel (…abcdef)"_s), u"Remove \"Pixel (…abcdef)\"?"_s);
  EXPECT_EQ(kOwnerDeviceLostConfirmTitle(u"Pixel (…abcdef)"_s), u"Remove \"Pixel (…abcdef)\" as lost or stolen?"_s);
  EXPECT_EQ(kOwnerDeviceLostRemovalRefusedCopy(u"no key"_s),
            u"The removal could not start: no key. It will be tried again when you sign in."_s);
}

TEST(OwnerDeviceRemovalTexts, ReportLines) {
  struct Row {
    const char* name;
    OwnerDeviceRemovalResult result;
    QList<Line> lines;
    bool tryAgain;
  };
  OwnerDeviceRemovalReport noDocs;
  noDocs.noDocumentsPath = true;
  OwnerDeviceRemovalReport oneSweep;
  oneSweep.sweepPending = {partition("d1")};
  oneSweep.pendingReasons[partition("d1")] = CapturePartitionLostReason::headListUnverifiable;
  OwnerDeviceRemovalReport mixed;
  mixed.sweepPending = {partition("d1"), partition("d2")};
  mixed.pendingReasons[partition("d2")] = CapturePartitionLostReason::busyOtherRotationInFlight;
  mixed.needsAdoptionRetry = {partition("d3")};
  OwnerDeviceRemovalStructuralFailure failure;
  failure.partition = partition("d4");
  failure.detail = u"escrow unreadable"_s;
  mixed.structuralFailures = {failure};
  OwnerDeviceRemovalReport diagnosed;
  diagnosed.sweepPending = {partition("d1")};
  diagnosed.pendingReasons[partition("d1")] = CapturePartitionLostReason::diagnosed;
  const std::vector<Row> rows = {
      {"refused", OwnerDeviceRemovalRefused{u"no anchor"_s}, {{u"The removal could not start: no anchor"_s, true}},
       false},
      {"complete", reportOf({}), {{u"Device removed."_s, false}}, false},
      {"no documents",
       reportOf(noDocs),
       {{u"Device removed."_s, false},
        {u"This account has no documents yet — other devices will learn of the removal with the first manifest they "
         u"append."_s,
         false}},
       false},
      {"one sweep",
       reportOf(oneSweep),
       {{u"Device removal is partly done."_s, false},
        {u"1 document(s) still need their capture key rotated — try again shortly."_s, true},
        {u"• This device can't verify who's authorized on this document."_s, true}},
       true},
      {"diagnosed",
       reportOf(diagnosed),
       {{u"Device removal is partly done."_s, false},
        {u"1 document(s) still need their capture key rotated — try again shortly."_s, true},
        {u"• This document's capture key history couldn't be verified."_s, true}},
       true},
      {"mixed",
       reportOf(mixed),
       {{u"Device removal is partly done."_s, false},
        {u"2 document(s) still need their capture key rotated — try again shortly."_s, true},
        {u"• Another key change is already in progress for this document."_s, true},
        {u"1 document(s) could not be reached yet — try again shortly."_s, true},
        {u"1 document(s) need attention:"_s, true},
        {u"• escrow unreadable"_s, true}},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ownerDeviceRemovalResultLines(row.result), row.lines);
    EXPECT_EQ(ownerDeviceRemovalOffersTryAgain(row.result), row.tryAgain);
  }
}

LostDeviceOutcome outcome(LostDeviceRemovalPart removal, bool everywhere, std::optional<bool> rateLimited,
                          bool here, bool saved) {
  LostDeviceOutcome out;
  out.removal = removal;
  out.signedOutEverywhere = everywhere;
  if (rateLimited) {
    out.signOutEverywhereError =
        SignOutEverywhereFailed(u"down"_s, *rateLimited ? std::optional<int>(429) : std::optional<int>(500),
                                *rateLimited);
  }
  out.signedOutHere = here;
  out.remainderSaved = saved;
  return out;
}

const QString kRemoved = u"Device removed."_s;
const QString kEverywhere = u"Signed out everywhere."_s;
const QString kRetryText = u"Signing out everywhere did not complete, so this device stays signed in. Try again."_s;
const QString kRateText = u"Signing out everywhere was asked for too many times today. Try again tomorrow."_s;
const QString kNotHere = u"Its sessions are revoked, but this device could not sign itself out. Sign out from Settings."_s;
const QString kFailedRemoval = u"The removal did not finish. It will be tried again when you sign in."_s;
const QString kNotSaved =
    u"The rest of the removal will not finish by itself: it could not be saved for after you sign in."_s;

TEST(OwnerDeviceRemovalTexts, LostOutcomeLines) {
  using P = LostDeviceRemovalPart;
  struct Row {
    const char* name;
    LostDeviceOutcome outcome;
    QStringList lines;
    bool tryAgain;
  };
  LostDeviceOutcome refused = outcome(P::refused, true, std::nullopt, true, true);
  refused.refusalReason = u"no anchor"_s;
  const std::vector<Row> rows = {
      {"all done", outcome(P::complete, true, std::nullopt, true, true), {kRemoved, kEverywhere}, false},
      {"sign-out failed", outcome(P::complete, false, false, false, true), {kRemoved, kRetryText}, true},
      {"rate limited", outcome(P::complete, false, true, false, true), {kRemoved, kRateText}, false},
      {"not signed out here", outcome(P::complete, true, std::nullopt, false, true), {kRemoved, kEverywhere, kNotHere},
       false},
      {"removal failed, saved", outcome(P::failed, false, false, false, true), {kFailedRemoval, kRetryText}, true},
      {"removal failed, not saved",
       outcome(P::failed, true, std::nullopt, true, false),
       {kFailedRemoval, kEverywhere, kNotSaved},
       false},
      {"partial",
       outcome(P::partial, true, std::nullopt, true, true),
       {u"Device removal is partly done. It finishes when you sign in again."_s, kEverywhere},
       false},
      {"refused",
       refused,
       {u"The removal could not start: no anchor. It will be tried again when you sign in."_s, kEverywhere},
       false},
      {"refused without reason",
       outcome(P::refused, true, std::nullopt, true, true),
       {u"The removal could not start: unknown. It will be tried again when you sign in."_s, kEverywhere},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(texts(lostDeviceOutcomeLines(row.outcome)), row.lines);
    EXPECT_EQ(lostDeviceOffersTryAgain(row.outcome), row.tryAgain);
  }
  const QList<Line> done = lostDeviceOutcomeLines(outcome(P::complete, true, std::nullopt, true, true));
  EXPECT_FALSE(done[0].alarm);
  EXPECT_FALSE(done[1].alarm);
  EXPECT_TRUE(lostDeviceOutcomeLines(outcome(P::failed, false, false, false, true))[0].alarm);
  EXPECT_EQ(lostDeviceFlowErrorLine(QString()), u"Something went wrong (unknown)."_s);
}

class OwnerDeviceRemovalDialogs : public ::testing::Test {
 protected:
  OwnerDeviceRemovalDialogs() {
    window.resize(800, 600);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  template <class T>
  static QPointer<T> openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  static QStringList shownLines(QWidget& dialog, const char* name) {
    QStringList out;
    for (QLabel* label : dialog.findChildren<QLabel*>(QString::fromLatin1(name))) {
      if (!label->isHidden()) out.append(label->text());
    }
    return out;
  }
  static bool shows(QWidget& dialog, const char* name) {
    auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    return button != nullptr && !button->isHidden();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QWidget window;
};

TEST_F(OwnerDeviceRemovalDialogs, ChoiceDialogAnswersByButtonAndDismissalCancels) {
  struct Row {
    const char* button;
    OwnerDeviceRemoveChoice choice;
  };
  const Row rows[] = {{"owner-device-remove-choice-cancel", OwnerDeviceRemoveChoice::cancel},
                      {"owner-device-remove-choice-lost", OwnerDeviceRemoveChoice::lostOrStolen},
                      {"owner-device-remove-choice-remove", OwnerDeviceRemoveChoice::stillHaveIt},
                      {nullptr, OwnerDeviceRemoveChoice::cancel}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button ? row.button : "escape");
    QFuture<OwnerDeviceRemoveChoice> answer = showOwnerDeviceRemoveChoiceDialog(&window, u"Pixel (…abcdef)"_s);
    QPointer<QDialog> dialog;
    ASSERT_TRUE(spinUntil([&] { return !(dialog = openDialog<QDialog>()).isNull(); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(u"owner-device-remove-choice-title"_s)->text(),
              u"Remove \"Pixel (…abcdef)\"?"_s);
    if (row.choice == OwnerDeviceRemoveChoice::stillHaveIt) {
      testsupport::saveScreenshot(*dialog, u"owner-device-remove-choice"_s);
    }
    if (row.button) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(row.button)), Qt::LeftButton);
    } else {
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), row.choice);
  }
}

TEST_F(OwnerDeviceRemovalDialogs, LostConfirmDialogConfirmsOnlyByItsButton) {
  struct Row {
    const char* button;
    bool confirmed;
  };
  const Row rows[] = {{"owner-device-lost-confirm-remove", true},
                      {"owner-device-lost-confirm-cancel", false},
                      {nullptr, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button ? row.button : "escape");
    QFuture<bool> answer = showOwnerDeviceLostConfirmDialog(&window, u"Pixel (…abcdef)"_s);
    QPointer<QDialog> dialog;
    ASSERT_TRUE(spinUntil([&] { return !(dialog = openDialog<QDialog>()).isNull(); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(u"owner-device-lost-confirm-title"_s)->text(),
              u"Remove \"Pixel (…abcdef)\" as lost or stolen?"_s);
    if (row.confirmed) testsupport::saveScreenshot(*dialog, u"owner-device-lost-confirm"_s);
    if (row.button) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(row.button)), Qt::LeftButton);
    } else {
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), row.confirmed);
  }
}

TEST_F(OwnerDeviceRemovalDialogs, RemoveProgressRefusesEscapeWhileRunningThenOffersTryAgainForPartialReport) {
  std::vector<std::shared_ptr<QPromise<std::optional<OwnerDeviceRemovalResult>>>> runs;
  std::function<bool()> active;
  QPointer<OwnerDeviceRemoveProgressDialog> dialog = new OwnerDeviceRemoveProgressDialog(
      [&](const std::function<bool()>& isActive) {
        active = isActive;
        runs.push_back(std::make_shared<QPromise<std::optional<OwnerDeviceRemovalResult>>>());
        runs.back()->start();
        return runs.back()->future();
      },
      &window);
  dialog->show();
  ASSERT_TRUE(spinUntil([&] { return runs.size() == 1; }));
  EXPECT_TRUE(active());
  QTest::keyClick(dialog, Qt::Key_Escape);
  dialog->close();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(shows(*dialog, "removal-progress-close"));
  testsupport::saveScreenshot(*dialog, u"owner-device-remove-progress-running"_s);

  OwnerDeviceRemovalReport partial;
  partial.sweepPending = {partition("d1")};
  partial.pendingReasons[partition("d1")] = CapturePartitionLostReason::headListUnverifiable;
  runs[0]->addResult(std::optional<OwnerDeviceRemovalResult>(reportOf(partial)));
  runs[0]->finish();
  ASSERT_TRUE(spinUntil([&] { return !dialog->running(); }));
  EXPECT_EQ(shownLines(*dialog, "owner-device-remove-line"),
            (QStringList{u"Device removal is partly done."_s,
                         u"1 document(s) still need their capture key rotated — try again shortly."_s,
                         u"• This device can't verify who's authorized on this document."_s}));
  testsupport::saveScreenshot(*dialog, u"owner-device-remove-progress-partial"_s);

  // A failure on the retry still offers Try again for the earlier report.
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"removal-progress-try-again"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return runs.size() == 2; }));
  runs[1]->setException(std::make_exception_ptr(Error("cloud down")));
  runs[1]->finish();
  ASSERT_TRUE(spinUntil([&] { return !dialog->running(); }));
  ASSERT_TRUE(dialog->errorText());
  EXPECT_TRUE(dialog->errorText()->contains(u"cloud down"_s));
  EXPECT_TRUE(spinUntil([&] { return shows(*dialog, "removal-progress-try-again"); }));
  testsupport::saveScreenshot(*dialog, u"owner-device-remove-progress-error"_s);

  QTest::mouseClick(dialog->findChild<QPushButton*>(u"removal-progress-try-again"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return runs.size() == 3; }));
  runs[2]->addResult(std::optional<OwnerDeviceRemovalResult>(reportOf({})));
  runs[2]->finish();
  ASSERT_TRUE(spinUntil([&] { return !dialog->running(); }));
  EXPECT_EQ(shownLines(*dialog, "owner-device-remove-line"), QStringList{u"Device removed."_s});
  EXPECT_TRUE(spinUntil([&] { return !shows(*dialog, "removal-progress-try-again"); }));
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"removal-progress-close"_s), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  EXPECT_FALSE(active());
  delete dialog.data();
}

TEST_F(OwnerDeviceRemovalDialogs, RemoveProgressShowsRefusalWithOnlyClose) {
  QPointer<OwnerDeviceRemoveProgressDialog> dialog = new OwnerDeviceRemoveProgressDialog(
      [](const std::function<bool()>&) {
        return QtFuture::makeReadyFuture(
            std::optional<OwnerDeviceRemovalResult>(OwnerDeviceRemovalRefused{u"no anchor"_s}));
      },
      &window);
  dialog->show();
  ASSERT_TRUE(spinUntil([&] { return !dialog->running(); }));
  EXPECT_EQ(shownLines(*dialog, "owner-device-remove-line"), QStringList{u"The removal could not start: no anchor"_s});
  EXPECT_FALSE(shows(*dialog, "removal-progress-try-again"));
  EXPECT_TRUE(shows(*dialog, "removal-progress-close"));
  testsupport::saveScreenshot(*dialog, u"owner-device-remove-progress-refused"_s);
  delete dialog.data();
}

TEST_F(OwnerDeviceRemovalDialogs, LostProgressRetriesSignOutWithoutRemovingAgain) {
  using P = LostDeviceRemovalPart;
  std::vector<bool> alreadyRemoved;
  std::vector<LostDeviceOutcome> script = {outcome(P::complete, false, false, false, true),
                                           outcome(P::complete, true, std::nullopt, true, true)};
  QPointer<OwnerDeviceLostProgressDialog> dialog = new OwnerDeviceLostProgressDialog(
      [&](bool removed) {
        alreadyRemoved.push_back(removed);
        return QtFuture::makeReadyFuture(script[alreadyRemoved.size() - 1]);
      },
      &window);
  dialog->show();
  ASSERT_TRUE(spinUntil([&] { return alreadyRemoved.size() == 1 && !dialog->running(); }));
  EXPECT_EQ(shownLines(*dialog, "owner-device-lost-line"), (QStringList{kRemoved, kRetryText}));
  ASSERT_TRUE(shows(*dialog, "removal-progress-try-again"));
  testsupport::saveScreenshot(*dialog, u"owner-device-lost-progress-retry"_s);
  QTest::mouseClick(dialog->findChild<QPushButton*>(u"removal-progress-try-again"_s), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return alreadyRemoved.size() == 2 && !dialog->running(); }));
  EXPECT_EQ(alreadyRemoved, (std::vector<bool>{false, true}));
  EXPECT_EQ(shownLines(*dialog, "owner-device-lost-line"), (QStringList{kRemoved, kEverywhere}));
  EXPECT_TRUE(spinUntil([&] { return !shows(*dialog, "removal-progress-try-again"); }));
  testsupport::saveScreenshot(*dialog, u"owner-device-lost-progress-done"_s);
  delete dialog.data();
}

TEST_F(OwnerDeviceRemovalDialogs, LostProgressShowsOnlyTheFailureTypeName) {
  QPointer<OwnerDeviceLostProgressDialog> dialog = new OwnerDeviceLostProgressDialog(
      [](bool) { return QtFuture::makeExceptionalFuture<LostDeviceOutcome>(
                     std::make_exception_ptr(ArgumentError("device", "secret detail"))); },
      &window);
  dialog->show();
  ASSERT_TRUE(spinUntil([&] { return !dialog->running(); }));
  const QStringList lines = shownLines(*dialog, "owner-device-lost-error");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_FALSE(lines[0].contains(u"secret detail"_s));
  EXPECT_TRUE(lines[0].startsWith(u"Something went wrong ("_s));
  EXPECT_TRUE(lines[0].contains(u"ArgumentError"_s));
  EXPECT_FALSE(shows(*dialog, "removal-progress-try-again"));
  testsupport::saveScreenshot(*dialog, u"owner-device-lost-progress-error"_s);
  delete dialog.data();
}

}  // namespace
}  // namespace pv
