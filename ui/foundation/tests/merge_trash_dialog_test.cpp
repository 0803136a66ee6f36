#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "database/access/lists/merges.h"
#include "app/tests/event_loop.h"
#include "screenshots.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/lists/merge_dialog.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/tests/finished_future.h"
#include "ui/foundation/tests/painted_controls.h"

namespace pv {
namespace {

using testsupport::finishedFuture;
using testsupport::settle;

// Runs the event loop until `done` holds, for at most two seconds.
template <class Done>
void settleUntil(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

const std::vector<MergeChoice> kChoices{{1, QStringLiteral("Coffee")}, {2, QStringLiteral("Coffee Shop")},
                                        {3, QStringLiteral("Tea")},    {4, QStringLiteral(" tea ")},
                                        {5, QStringLiteral("Bakery")}};

template <class E>
QFuture<void> failing(E error) {
  QPromise<void> p;
  p.start();
  p.setException(std::make_exception_ptr(error));
  p.finish();
  return p.future();
}

SuggestionField& fieldOf(const QWidget& dialog, const char* key) {
  // Looked up by name: the field's class has no meta-object of its own.
  return *static_cast<SuggestionField*>(dialog.findChild<QLineEdit*>(QString::fromLatin1(key)));
}

void typeInto(SuggestionField& field, const QString& text) {
  field.clear();
  QTest::keyClicks(&field, text);
}

TEST(ChoicePicker, ATypedNameSelectsTheOneChoiceItNamesInAnyCase) {
  std::vector<std::optional<MergeChoice>> picked;
  ChoicePicker picker(QStringLiteral("merge-target"), QStringLiteral("with"), kChoices, std::nullopt,
                      [&picked](const std::optional<MergeChoice>& c) { picked.push_back(c); });
  picker.show();
  const struct {
    const char* typed;
    std::optional<qint64> id;
  } cases[] = {{"  COFFEE ", 1}, {"coffee shop", 2}, {"tea", std::nullopt} /* two share it */, {"Cof", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    typeInto(picker.field(), QString::fromLatin1(c.typed));
    EXPECT_EQ(picker.choice().has_value() ? std::optional<qint64>(picker.choice()->id) : std::nullopt, c.id);
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked.back(), picker.choice());
  }
  typeInto(picker.field(), QStringLiteral("cof"));
  const std::vector<MergeChoice> shown = picker.suggestionsFor(picker.field().text());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(picker.field().suggestions().at(1).key, QStringLiteral("merge-option-2"));
  picker.field().pick(1);
  EXPECT_EQ(picker.choice(), kChoices[1]);
  EXPECT_EQ(picker.field().text(), QStringLiteral("Coffee Shop"));
  EXPECT_EQ(picker.suggestionsFor(QStringLiteral("  ")).size(), kChoices.size());
}

class MergeDialogTest : public ::testing::Test {
 protected:
  MergeDialogParts parts() {
    return {.title = QStringLiteral("Merge payees"),
            .sourceLabel = QStringLiteral("Merge payee"),
            .targetLabel = QStringLiteral("with"),
            .choices = kChoices,
            .onMerge = [this](const std::optional<MergeChoice>& source, const MergeChoice& target) {
              calls.emplace_back(source, target);
              return next();
            },
            .refusalText = [](const MergeRefusedException& e) { return toString(e.refusal()); },
            .reportError = [this](std::exception_ptr) { ++reported; }};
  }
  static QString refusalOf(const MergeDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("merge-refusal"))->text();
  }
  std::function<QFuture<void>()> next = finishedFuture;
  std::vector<std::pair<std::optional<MergeChoice>, MergeChoice>> calls;
  int reported = 0;
};

TEST_F(MergeDialogTest, OkWithoutATargetRefusesAtOnceAndANewPickClearsIt) {
  MergeDialogParts p = parts();
  p.initialSource = kChoices[4];
  MergeDialog dialog(std::move(p));
  dialog.show();
  EXPECT_EQ(fieldOf(dialog, "merge-source").text(), QStringLiteral("Bakery"));
  dialog.findChild<QPushButton*>(QStringLiteral("merge-ok"))->click();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(refusalOf(dialog), QStringLiteral("MergeRefusal.notDistinct"));
  testsupport::saveScreenshot(dialog, QStringLiteral("merge_dialog_refused"));

  typeInto(fieldOf(dialog, "merge-target"), QStringLiteral("cof"));
  fieldOf(dialog, "merge-target").pick(0);
  EXPECT_EQ(refusalOf(dialog), QString()) << "a pick clears the refusal";
  dialog.confirm();
  settleUntil([&] { return !dialog.isVisible(); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, kChoices[4]);
  EXPECT_EQ(calls[0].second, kChoices[0]);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(MergeDialogTest, FixedSourcesPassNoneAndARunningMergeBlocksASecond) {
  QPromise<void> running;
  next = [&running] {
    running.start();
    return running.future();
  };
  MergeDialogParts p = parts();
  p.fixedSourcesText = QStringLiteral("3 payees");
  MergeDialog dialog(std::move(p));
  dialog.show();
  auto* source = dialog.findChild<QLineEdit*>(QStringLiteral("merge-source"));
  EXPECT_FALSE(source->isEnabled());
  EXPECT_EQ(source->text(), QStringLiteral("3 payees"));
  typeInto(fieldOf(dialog, "merge-target"), QStringLiteral("bakery"));
  dialog.confirm();
  EXPECT_TRUE(dialog.busy());
  EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("merge-ok"))->isEnabled());
  dialog.confirm();
  ASSERT_EQ(calls.size(), 1u) << "OK is ignored while busy";
  EXPECT_EQ(calls[0].first, std::nullopt);
  EXPECT_EQ(calls[0].second, kChoices[4]);
  running.finish();
  settleUntil([&] { return !dialog.isVisible(); });
  EXPECT_FALSE(dialog.busy());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(MergeDialogTest, CancelClosesAtOnceWhileTheRunningMergeStillCompletes) {
  QPromise<void> running;
  next = [&running] {
    running.start();
    return running.future();
  };
  MergeDialog dialog(parts());
  dialog.show();
  typeInto(fieldOf(dialog, "merge-source"), QStringLiteral("Tea"));
  typeInto(fieldOf(dialog, "merge-source"), QStringLiteral("Bakery"));
  typeInto(fieldOf(dialog, "merge-target"), QStringLiteral("Coffee"));
  dialog.confirm();
  dialog.findChild<QPushButton*>(QStringLiteral("merge-cancel"))->click();
  EXPECT_FALSE(dialog.isVisible());
  running.setException(std::make_exception_ptr(MergeRefusedException(MergeRefusal::notDistinct)));
  running.finish();
  settleUntil([&] { return !dialog.busy(); });
  EXPECT_FALSE(dialog.busy());
  EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a late answer does not reopen or accept it";
  EXPECT_EQ(refusalOf(dialog), QString());
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MergeDialogTest, ARefusedMergeIsWordedAndAnyOtherErrorGoesOnWhileTheDialogStays) {
  MergeDialog dialog(parts());
  dialog.show();
  typeInto(fieldOf(dialog, "merge-source"), QStringLiteral("Coffee"));
  typeInto(fieldOf(dialog, "merge-target"), QStringLiteral("Coffee Shop"));

  next = [] { return failing(MergeRefusedException(MergeRefusal::targetInsideSource)); };
  dialog.confirm();
  settleUntil([&] { return !dialog.busy(); });
  EXPECT_EQ(refusalOf(dialog), QStringLiteral("MergeRefusal.targetInsideSource"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(reported, 0);

  next = [] { return failing(std::runtime_error("disk full")); };
  dialog.confirm();
  settleUntil([&] { return !dialog.busy(); });
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(refusalOf(dialog), QString());
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("merge-ok"))->isEnabled());
  EXPECT_EQ(calls.size(), 2u);
}

// A trash whose lists the test tells.
struct TrashFeed {
  TrashItemsSource source() {
    return [this](std::function<void(const std::vector<TrashItem>&)> onValue, std::function<void(std::exception_ptr)>) {
      tell = std::move(onValue);
      return std::shared_ptr<void>(nullptr, [this](void*) { tell = nullptr; });
    };
  }
  std::function<void(const std::vector<TrashItem>&)> tell;
};

class TrashDialogTest : public ::testing::Test {
 protected:
  TrashDialogParts parts() {
    return {.title = QStringLiteral("Deleted Accounts"),
            .items = feed.source(),
            .purge = [this](qint64 id) {
              purged.push_back(id);
              return purgeResult();
            },
            .restore = [this](qint64 id) {
              restored.push_back(id);
              return finishedFuture();
            },
            .purgeWarning = QStringLiteral("Transfers stay."),
            .confirm = [this](QWidget*, const QString& body) {
              asked.push_back(body);
              return answer;
            },
            .tellFailure = [this](QWidget*, const QString& body) { failures.push_back(body); }};
  }
  static int page(const TrashDialog& dialog) { return dialog.findChild<QStackedWidget*>()->currentIndex(); }

  TrashFeed feed;
  std::function<QFuture<void>()> purgeResult = finishedFuture;
  std::vector<qint64> purged, restored;
  QStringList asked, failures;
  bool answer = true;
};

TEST_F(TrashDialogTest, FollowsTheListAndRestoresAtOnce) {
  TrashDialog dialog(parts());
  dialog.show();
  EXPECT_EQ(page(dialog), 0) << "loading until the first list";
  feed.tell({});
  EXPECT_EQ(page(dialog), 1);
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("trash-empty"))->isVisible());
  feed.tell({{7, QStringLiteral("Old card")}, {9, QStringLiteral("Savings")}});
  EXPECT_EQ(page(dialog), 2);
  testsupport::saveScreenshot(dialog, QStringLiteral("trash_dialog"));
  testsupport::pressTrashControl(dialog, 9, trash_control::restore);
  EXPECT_EQ(restored, std::vector<qint64>{9});
  EXPECT_TRUE(asked.isEmpty()) << "no confirmation for a restore";
  feed.tell({{7, QStringLiteral("Old card")}});
  settle();
  EXPECT_TRUE(dialog.controlRect(9, QString::fromUtf16(trash_control::restore)).isEmpty())
      << "gone when the watch emits";
  EXPECT_EQ(dialog.rows().model()->rowCount(), 1);
}

TEST_F(TrashDialogTest, DeletesForGoodOnlyAfterYesAndSaysWhenThatFailed) {
  TrashDialog dialog(parts());
  dialog.show();
  feed.tell({{7, QStringLiteral("Old card")}});
  answer = false;
  testsupport::pressTrashControl(dialog, 7, trash_control::purge);
  EXPECT_TRUE(purged.empty());
  EXPECT_EQ(asked.value(0),
            QStringLiteral("\"Old card\" will be deleted forever and cannot be recovered.\n\nTransfers stay."));

  answer = true;
  purgeResult = [] { return failing(std::runtime_error("locked")); };
  testsupport::pressTrashControl(dialog, 7, trash_control::purge);
  settleUntil([&] { return !failures.isEmpty(); });
  EXPECT_EQ(purged, std::vector<qint64>{7});
  EXPECT_EQ(failures, QStringList{QStringLiteral("\"Old card\" could not be permanently deleted. Nothing was changed "
                                                 "— this item is still in the trash and can be restored or deleted "
                                                 "again.")});

  // The row has gone by the time the purge fails: nothing is said.
  QPromise<void> slow;
  purgeResult = [&slow] {
    slow.start();
    return slow.future();
  };
  testsupport::pressTrashControl(dialog, 7, trash_control::purge);
  feed.tell({});
  slow.setException(std::make_exception_ptr(std::runtime_error("late")));
  slow.finish();
  settle();
  EXPECT_EQ(failures.size(), 1);
}

TEST_F(TrashDialogTest, TheKeysRestoreAndDeleteTheCurrentItem) {
  TrashDialog dialog(parts());
  dialog.show();
  feed.tell({{7, QStringLiteral("Old card")}, {9, QStringLiteral("Savings")}});
  QListView& rows = dialog.rows();
  rows.setFocus();
  rows.setCurrentIndex(rows.model()->index(1, 0));
  QTest::keyClick(&rows, Qt::Key_Return);
  EXPECT_EQ(restored, std::vector<qint64>{9});
  EXPECT_TRUE(dialog.isVisible()) << "Enter on a row is not the dialog's";
  QTest::keyClick(&rows, Qt::Key_Up);
  QTest::keyClick(&rows, Qt::Key_Delete);
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(purged, std::vector<qint64>{7});
}

TEST_F(TrashDialogTest, TheOwnConfirmationPurgesOnlyOnItsDeleteButton) {
  TrashDialogParts p = parts();
  p.confirm = nullptr;
  p.purgeWarning = std::nullopt;
  TrashDialog dialog(std::move(p));
  dialog.show();
  feed.tell({{7, QStringLiteral("Old card")}});

  QString body;
  QTimer::singleShot(0, [&body] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    body = box->text();
    box->close();  // dismissed without an answer
  });
  testsupport::pressTrashControl(dialog, 7, trash_control::purge);
  EXPECT_EQ(body, QStringLiteral("\"Old card\" will be deleted forever and cannot be recovered."));
  EXPECT_TRUE(purged.empty());

  QTimer::singleShot(0, [] {
    QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("trash-confirm-delete"))->click();
  });
  testsupport::pressTrashControl(dialog, 7, trash_control::purge);
  EXPECT_EQ(purged, std::vector<qint64>{7});
}

}  // namespace
}  // namespace pv
