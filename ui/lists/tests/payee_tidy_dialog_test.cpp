#include "app/state/state_container.h"
#include "ui/lists/payees/payee_tidy_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/tests/repair_test_support.h"
#include "ledger/payees/payee_tidy_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/payees/expandable_row.h"
#include "ui/lists/payees/payee_tidy_preview.h"
#include "ui/lists/tests/fake_payee_tidy.h"
#include "ui/lists/tests/named_children.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::FakePayeeTidy;
using testsupport::find;
using testsupport::spinUntil;

QString labelText(QWidget& dialog, const QString& name) {
  auto* label = find<QLabel>(dialog, name);
  return label != nullptr ? label->text() : u"<none>"_s;
}
void clickEnabled(QWidget& dialog, const QString& name) {
  auto* button = find<QAbstractButton>(dialog, name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  ASSERT_TRUE(button->isEnabled()) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}
bool settled(const PayeeTidyDialog& dialog) {
  return spinUntil([&] { return !dialog.busy(); });
}
void tick(QWidget& dialog, const QString& key) {
  auto* check = find<QCheckBox>(dialog, u"suggestion-check-"_s + key);
  ASSERT_NE(check, nullptr) << key.toStdString();
  check->click();
}

std::exception_ptr failure(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }

// Two bank spellings of one shop, two families of three shops that start
// with the same two words, and a payee that is already clean.
class PayeeTidyDialogTest : public ::testing::Test {
 protected:
  PayeeTidyDialogTest() {
    testsupport::ensureApplication();
    fake->payees = {{1, u"STARBUCKS #1234"_s, 3},  {2, u"POS DEBIT STARBUCKS #5678"_s, 1},
                    {3, u"Corner Cafe Main"_s, 2}, {4, u"Corner Cafe Depot"_s, 1},
                    {5, u"Corner Cafe North"_s, 1}, {6, u"Blue Bottle Oak"_s, 1},
                    {7, u"Blue Bottle Elm"_s, 1},  {8, u"Blue Bottle Pine"_s, 1},
                    {9, u"Library"_s, 1}};
    fake->nameThePayees();
  }

  std::unique_ptr<PayeeTidyDialog> open() {
    auto dialog = std::make_unique<PayeeTidyDialog>(container);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  // The application's look, as the screen shows it.
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false)};
  std::shared_ptr<FakePayeeTidy> fake = std::make_shared<FakePayeeTidy>();
  StateContainer container{{Override::of(
      payeeTidyServiceProvider,
      ComputedProvider<std::shared_ptr<PayeeTidyService>>(u"payeeTidyServiceProvider"_s,
                                                          [fake = fake](Ref&) { return fake; }))}};
};

TEST_F(PayeeTidyDialogTest, OpensOnThePreviewOfThePlanWithTheSuggestionsToReview) {
  const auto dialog = open();
  EXPECT_TRUE(dialog->busy());
  EXPECT_TRUE(find(*dialog, u"tidy-progress"_s)->isVisible());
  ASSERT_TRUE(settled(*dialog));
  EXPECT_FALSE(find(*dialog, u"tidy-progress"_s)->isVisible());
  EXPECT_EQ(dialog->step(), PayeeTidyDialog::Step::preview);
  EXPECT_EQ(labelText(*dialog, u"tidy-title"_s), u"Tidy payees"_s);
  EXPECT_EQ(labelText(*dialog, u"tidy-summary"_s), u"9 payees become 8."_s);
  EXPECT_EQ(find<QPushButton>(*dialog, u"tidy-review"_s)->text(), u"Review suggestions (2)…"_s);
  EXPECT_TRUE(find<QPushButton>(*dialog, u"tidy-apply"_s)->isEnabled());
  EXPECT_EQ(find(*dialog, u"tidy-last"_s), nullptr);
  EXPECT_FALSE(find(*dialog, u"tidy-error"_s)->isVisible());
  // The suggestions come from the plan without ticks; no names were read twice.
  EXPECT_EQ(fake->planKeys, (std::vector<std::set<QString>>{{}}));
  EXPECT_EQ(fake->namesAnswer.calls, 1);
  auto* merged = find<ExpandableRow>(*dialog, u"tidy-group-1"_s);
  ASSERT_NE(merged, nullptr);
  merged->setExpanded(true);
  testsupport::saveScreenshot(*dialog, u"payee_tidy_dialog_preview"_s);
}

TEST_F(PayeeTidyDialogTest, TickedSuggestionsArePlannedOnTheWayBackAndStayListed) {
  const auto dialog = open();
  ASSERT_TRUE(settled(*dialog));
  clickEnabled(*dialog, u"tidy-review"_s);
  EXPECT_EQ(dialog->step(), PayeeTidyDialog::Step::suggestions);
  EXPECT_EQ(labelText(*dialog, u"tidy-suggestions-title"_s), u"Suggested merges"_s);
  ASSERT_NE(find(*dialog, u"suggestion-corner cafe"_s), nullptr);
  EXPECT_EQ(find<ExpandableRow>(*dialog, u"suggestion-corner cafe"_s)->subtitle().text(),
            u"3 payees · 4 transactions"_s);
  auto* back = find<QPushButton>(*dialog, u"tidy-suggestions-done"_s);
  EXPECT_EQ(back->text(), u"Back to the preview"_s);

  tick(*dialog, u"corner cafe"_s);
  EXPECT_EQ(back->text(), u"Back to the preview (1 merge ticked)"_s);
  tick(*dialog, u"blue bottle"_s);
  EXPECT_EQ(back->text(), u"Back to the preview (2 merges ticked)"_s);
  testsupport::saveScreenshot(*dialog, u"payee_tidy_dialog_suggestions"_s);

  clickEnabled(*dialog, u"tidy-suggestions-done"_s);
  EXPECT_EQ(dialog->step(), PayeeTidyDialog::Step::preview);
  ASSERT_TRUE(settled(*dialog));
  EXPECT_EQ(fake->planKeys.back(), (std::set<QString>{u"blue bottle"_s, u"corner cafe"_s}));
  EXPECT_EQ(labelText(*dialog, u"tidy-summary"_s), u"9 payees become 4."_s);
  EXPECT_EQ(find<QPushButton>(*dialog, u"tidy-review"_s)->text(), u"Review suggestions (2)…"_s);

  clickEnabled(*dialog, u"tidy-review"_s);
  EXPECT_TRUE(find<QCheckBox>(*dialog, u"suggestion-check-corner cafe"_s)->isChecked());
  clickEnabled(*dialog, u"tidy-untick-all"_s);
  EXPECT_TRUE(dialog->ticked().empty());
  EXPECT_FALSE(find<QCheckBox>(*dialog, u"suggestion-check-blue bottle"_s)->isChecked());
  clickEnabled(*dialog, u"tidy-tick-all"_s);
  EXPECT_EQ(dialog->ticked().size(), 2u);
  EXPECT_TRUE(find<QCheckBox>(*dialog, u"suggestion-check-blue bottle"_s)->isChecked());
}

TEST_F(PayeeTidyDialogTest, APlanThatChangesNothingCannotBeApplied) {
  struct Case {
    const char* trace;
    std::vector<TidyPayee> payees;
    bool listsAGroup;
  };
  const Case cases[] = {
      {"clean names", {{1, u"Library"_s, 2}, {2, u"Bakery"_s, 1}}, false},
      // Renamed, yet no transaction uses it and the count stays.
      {"an unused payee renamed", {{1, u"Library"_s, 2}, {2, u"POS DEBIT BAKERY #1234"_s, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    fake->payees = c.payees;
    const auto dialog = open();
    ASSERT_TRUE(settled(*dialog));
    EXPECT_FALSE(find<QPushButton>(*dialog, u"tidy-apply"_s)->isEnabled());
    EXPECT_EQ(find(*dialog, u"tidy-review"_s), nullptr);
    EXPECT_EQ(find(*dialog, u"tidy-nothing"_s) == nullptr, c.listsAGroup);
    EXPECT_EQ(find(*dialog, u"tidy-group-2"_s) != nullptr, c.listsAGroup);
  }
}

TEST_F(PayeeTidyDialogTest, ALoadFailureShowsItsTextAndNoBody) {
  fake->namesAnswer.failure = failure("disk I/O error");
  const auto dialog = open();
  ASSERT_TRUE(settled(*dialog));
  EXPECT_TRUE(find(*dialog, u"tidy-error"_s)->isVisible());
  EXPECT_EQ(labelText(*dialog, u"tidy-error-text"_s), u"The payees could not be read. disk I/O error"_s);
  EXPECT_EQ(find(*dialog, u"tidy-summary"_s), nullptr);
  EXPECT_EQ(find(*dialog, u"tidy-apply"_s), nullptr);
  testsupport::saveScreenshot(*dialog, u"payee_tidy_dialog_load_failed"_s);
}

TEST_F(PayeeTidyDialogTest, AFailedApplyKeepsThePreviewAndCanBeTriedAgain) {
  fake->applyAnswer.failure = failure("database is locked");
  const auto dialog = open();
  ASSERT_TRUE(settled(*dialog));
  clickEnabled(*dialog, u"tidy-apply"_s);
  ASSERT_TRUE(settled(*dialog));
  EXPECT_EQ(dialog->step(), PayeeTidyDialog::Step::preview);
  EXPECT_EQ(labelText(*dialog, u"tidy-error-text"_s),
            u"The tidy could not be applied, and nothing was changed. database is locked"_s);

  fake->applyAnswer.failure = nullptr;
  fake->applyAnswer.value = PayeeTidyOutcome{9, 8, 1234};
  clickEnabled(*dialog, u"tidy-apply"_s);
  ASSERT_TRUE(settled(*dialog));
  EXPECT_EQ(dialog->step(), PayeeTidyDialog::Step::done);
  EXPECT_FALSE(find(*dialog, u"tidy-error"_s)->isVisible());
  EXPECT_EQ(labelText(*dialog, u"tidy-done"_s), u"Tidied: 9 payees became 8."_s);
  EXPECT_EQ(labelText(*dialog, u"tidy-done-body"_s),
            u"1,234 transactions were updated. Undo it from Payees ▸ Tidy payees…"_s);
  EXPECT_EQ(fake->applied.size(), 2u);
  EXPECT_EQ(fake->applied.back().stats, fake->planFor({}).stats);
}

TEST_F(PayeeTidyDialogTest, UndoFailuresAreWordedByKindAndReloadNothing) {
  struct Case {
    const char* trace;
    std::exception_ptr error;
    QString shown;
  };
  const Case cases[] = {
      {"nothing to undo",
       std::make_exception_ptr(PayeeTidyUndoError(PayeeTidyUndoProblem::nothingToUndo, u"gone"_s)),
       u"There is no tidy to undo."_s},
      {"a purged payee",
       std::make_exception_ptr(PayeeTidyUndoError(PayeeTidyUndoProblem::payeeDeleted, u"purged"_s)),
       u"A payee the tidy hid was permanently deleted since, so the tidy can no longer be undone exactly. "
       u"Nothing was changed."_s},
      {"another state error", std::make_exception_ptr(StateError("the database is closed")),
       u"the database is closed"_s},
      {"anything else", failure("disk full"),
       u"The undo could not be completed, and nothing was changed. disk full"_s},
  };
  fake->lastAnswer.value = PayeeTidyLog{QDateTime(QDate(2026, 3, 4), QTime(12, 0)), 12345, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    fake->undoAnswer.failure = c.error;
    const auto dialog = open();
    ASSERT_TRUE(settled(*dialog));
    const int loads = fake->namesAnswer.calls;
    const QString day = container.read(loftdeskDateFormatProvider).shortDate(QDate(2026, 3, 4));
    EXPECT_EQ(labelText(*dialog, u"tidy-last-text"_s), u"Last tidy: %1, 12,345 → 9 payees."_s.arg(day));
    clickEnabled(*dialog, u"tidy-undo"_s);
    ASSERT_TRUE(settled(*dialog));
    EXPECT_EQ(labelText(*dialog, u"tidy-error-text"_s), c.shown);
    EXPECT_FALSE(find(*dialog, u"tidy-notice"_s)->isVisible());
    EXPECT_EQ(fake->namesAnswer.calls, loads);
  }
}

TEST_F(PayeeTidyDialogTest, AnUndoTellsWhatItRestoredClearsTheTicksAndLoadsAgain) {
  fake->lastAnswer.value = PayeeTidyLog{QDateTime(QDate(2026, 3, 4), QTime(12, 0)), 9, 8};
  fake->undoAnswer.hold = true;
  const auto dialog = open();
  ASSERT_TRUE(settled(*dialog));
  clickEnabled(*dialog, u"tidy-review"_s);
  tick(*dialog, u"corner cafe"_s);
  clickEnabled(*dialog, u"tidy-suggestions-done"_s);
  ASSERT_TRUE(settled(*dialog));

  clickEnabled(*dialog, u"tidy-undo"_s);
  EXPECT_TRUE(dialog->busy());
  // While busy the buttons that start work are off; nothing starts twice.
  EXPECT_FALSE(find<QPushButton>(*dialog, u"tidy-undo"_s)->isEnabled());
  EXPECT_FALSE(find<QPushButton>(*dialog, u"tidy-apply"_s)->isEnabled());
  EXPECT_FALSE(find<QPushButton>(*dialog, u"tidy-review"_s)->isEnabled());
  fake->lastAnswer.value = std::optional<PayeeTidyLog>();
  fake->undoAnswer.complete(3);
  ASSERT_TRUE(spinUntil([&] { return find(*dialog, u"tidy-last"_s) == nullptr && !dialog->busy(); }));
  EXPECT_EQ(labelText(*dialog, u"tidy-notice"_s), u"The last tidy was undone (3 transactions restored)."_s);
  EXPECT_TRUE(dialog->ticked().empty());
  EXPECT_EQ(fake->planKeys.back(), std::set<QString>{});
  EXPECT_EQ(labelText(*dialog, u"tidy-summary"_s), u"9 payees become 8."_s);
}

TEST_F(PayeeTidyDialogTest, AResultAfterTheDialogClosedIsDropped) {
  fake->applyAnswer.hold = true;
  QPointer<QWidget> context(new QWidget);
  context->resize(800, 800);
  context->show();
  QFuture<void> closed = showPayeeTidyDialog(context, container);
  PayeeTidyDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    dialog = context->findChild<PayeeTidyDialog*>(u"payeeTidyDialog"_s);
    return dialog != nullptr && !dialog->busy();
  }));
  EXPECT_EQ(dialog->size(), QSize(PayeeTidyDialog::kWidth, PayeeTidyDialog::kHeight));
  QPointer<PayeeTidyDialog> watched(dialog);
  clickEnabled(*dialog, u"tidy-apply"_s);
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished() && watched.isNull(); }));
  // The apply goes on and its result reaches no one.
  fake->applyAnswer.complete(PayeeTidyOutcome{9, 8, 4});
  QCoreApplication::processEvents();
  EXPECT_EQ(fake->applied.size(), 1u);

  // A dialog closed but not yet gone ignores a late load as well.
  fake->planAnswer.hold = true;
  {
    const auto open = std::make_unique<PayeeTidyDialog>(container);
    open->reject();
    fake->planAnswer.complete(fake->planFor({}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(open->busy());
    EXPECT_EQ(find(*open, u"tidy-summary"_s), nullptr);
  }
  delete context.data();
}

// On a real document: apply, the done view, then the last-tidy card and an
// undo after opening the dialog again.
class PayeeTidyDialogDocumentTest : public ::testing::Test {
 protected:
  PayeeTidyDialogDocumentTest() {
    testsupport::ensureApplication();
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(u"INSERT INTO accounts (id, name, uid, portfolio_id, updated_at) VALUES (1, 'Cash', 'a1', 1, 1)"_s);
    exec(u"INSERT INTO payees (id, name, is_active, uid, updated_at) VALUES (1, 'STARBUCKS #1234', 1, 'y1', 1), "
         "(2, 'POS DEBIT STARBUCKS #5678', 1, 'y2', 1), (3, 'Library', 1, 'y3', 1)"_s);
    exec(u"INSERT INTO transactions (id, account_id, date, type, amount, payee_id, comment, uid, updated_at) VALUES "
         "(1, 1, 0, 0, '1', 1, '', 't1', 1), (2, 1, 0, 0, '1', 2, 'latte', 't2', 1), "
         "(3, 1, 0, 0, '1', 3, '', 't3', 1)"_s);
    container.controller(documentManagerProvider).setSession({db, u"tidy.pvdb"_s});
  }
  ~PayeeTidyDialogDocumentTest() override { testing::expectSoundDocument(*db); }

  void exec(const QString& sql) { testing::execute(*db, sql); }
  QString payees() {
    return testing::describedRows(*db, u"SELECT id, name, is_active FROM payees ORDER BY id"_s).join(u" | "_s);
  }
  std::unique_ptr<PayeeTidyDialog> open() {
    auto dialog = std::make_unique<PayeeTidyDialog>(container);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false)};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("tidy.pvdb");
  StateContainer container;
};

TEST_F(PayeeTidyDialogDocumentTest, AppliesATidyAndUndoesItFromTheLastTidyCard) {
  const QString before = payees();
  {
    const auto dialog = open();
    ASSERT_TRUE(settled(*dialog));
    EXPECT_EQ(labelText(*dialog, u"tidy-summary"_s), u"3 payees become 2."_s);
    EXPECT_EQ(find(*dialog, u"tidy-last"_s), nullptr);
    clickEnabled(*dialog, u"tidy-apply"_s);
    ASSERT_TRUE(settled(*dialog));
    ASSERT_EQ(dialog->step(), PayeeTidyDialog::Step::done) << labelText(*dialog, u"tidy-error-text"_s).toStdString();
    EXPECT_EQ(labelText(*dialog, u"tidy-done"_s), u"Tidied: 3 payees became 2."_s);
    EXPECT_EQ(labelText(*dialog, u"tidy-done-body"_s),
              u"2 transactions were updated. Undo it from Payees ▸ Tidy payees…"_s);
    testsupport::saveScreenshot(*dialog, u"payee_tidy_dialog_done"_s);
    clickEnabled(*dialog, u"tidy-close"_s);
    EXPECT_FALSE(dialog->isVisible());
  }
  EXPECT_NE(payees(), before);
  EXPECT_EQ(testing::integerOf(*db, u"SELECT COUNT(*) FROM payees WHERE is_active = 1"_s), 2);

  const auto again = open();
  ASSERT_TRUE(settled(*again));
  // The service's clock stands at 1000 s after the epoch.
  const QString day = container.read(loftdeskDateFormatProvider)
                          .shortDate(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC).toLocalTime().date());
  EXPECT_EQ(labelText(*again, u"tidy-last-text"_s), u"Last tidy: %1, 3 → 2 payees."_s.arg(day));
  EXPECT_EQ(labelText(*again, u"tidy-summary"_s), u"2 payees become 2."_s);
  EXPECT_FALSE(find<QPushButton>(*again, u"tidy-apply"_s)->isEnabled());
  testsupport::saveScreenshot(*again, u"payee_tidy_dialog_last_tidy"_s);
  clickEnabled(*again, u"tidy-undo"_s);
  ASSERT_TRUE(spinUntil([&] { return !again->busy() && find(*again, u"tidy-last"_s) == nullptr; }));
  EXPECT_EQ(labelText(*again, u"tidy-notice"_s), u"The last tidy was undone (2 transactions restored)."_s);
  EXPECT_FALSE(find(*again, u"tidy-error"_s)->isVisible());
  EXPECT_EQ(labelText(*again, u"tidy-summary"_s), u"3 payees become 2."_s);
  EXPECT_EQ(payees(), before);
}

TEST_F(PayeeTidyDialogDocumentTest, AnApplyGoesOnAfterTheDialogClosed) {
  {
    const auto dialog = open();
    ASSERT_TRUE(settled(*dialog));
    clickEnabled(*dialog, u"tidy-apply"_s);
    dialog->reject();
  }
  std::shared_ptr<PayeeTidyService> tidy = container.read(payeeTidyServiceProvider);
  ASSERT_TRUE(spinUntil([&] { return tidy->lastTidy().result().has_value(); }));
  EXPECT_EQ(testing::integerOf(*db, u"SELECT COUNT(*) FROM payees WHERE is_active = 1"_s), 2);
}

}  // namespace
}  // namespace pv
