#include "app/state/state_container.h"
#include "ui/register/reconcile/reconcile_dialog.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <memory>

#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/testing/fake_clock.h"
#include "core/tests/stored_day.h"
#include "core/tests/test_application.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "ledger/register/register_state.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/page/register_page.h"
#include "ui/register/reconcile/reconcile_candidates.h"

namespace pv {
namespace {

using testsupport::spinUntil;

constexpr qint64 kCheckingId = 2;
constexpr qint64 kSavingsId = 3;

TEST(ReconcileFixedHeight, FollowsTheTextScaleAndTheWidth) {
  struct Case {
    double scale;
    bool narrow;
    int height;
  };
  const Case cases[] = {{1.0, false, 310}, {1.0, true, 378}, {0.8, false, 310}, {2.0, false, 507}, {2.0, true, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << (c.narrow ? " narrow" : " wide"));
    EXPECT_EQ(reconcileFixedHeight(c.scale, c.narrow), c.height);
  }
}

// Checking on 100: reconciled +50, cleared -20, uncleared -5, imported +7
// and a transfer of 30 from savings whose receiving side is cleared while
// its sending side is not.
class ReconcileDialogTest : public ::testing::Test {
 protected:
  ReconcileDialogTest() {
    testsupport::ensureApplication();
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2), "
         "(2, 'KWD', 'Kuwaiti Dinar', 'KD', 3)");
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, currency_id, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 1, '100', 1, "
                        "1), (3, 'Savings', 'a3', 1, %1, 2, '0', 1, 1), (4, 'Dinars', 'a4', 1, %1, 3, '0', 2, 1)")
             .arg(code(AccountType::checking)));
    transaction(1, kCheckingId, "2024-01-05", TransactionType::deposit, "50", TransactionState::reconciled);
    transaction(2, kCheckingId, "2024-01-10", TransactionType::withdrawal, "20", TransactionState::cleared);
    transaction(3, kCheckingId, "2024-01-11", TransactionType::withdrawal, "5", TransactionState::uncleared);
    transaction(4, kCheckingId, "2024-01-12", TransactionType::deposit, "7", TransactionState::imported);
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, transfer_account_id, "
                        "transfer_state, updated_at) VALUES (5, %1, %2, %3, %4, '30', %5, %6, 1)")
             .arg(kSavingsId)
             .arg(testsupport::storedDay("2024-01-13"))
             .arg(code(TransactionType::transfer))
             .arg(code(TransactionState::uncleared))
             .arg(kCheckingId)
             .arg(code(TransactionState::cleared)));
  }

  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  QString text(const QString& sql) {
    return db->run<QString>([sql](Connection& c) {
                Statement select = c.prepare(sql);
                return select.step() ? select.row().text(0) : QString();
              })
        .result();
  }
  void transaction(qint64 id, qint64 account, const char* on, TransactionType type, const char* amount,
                   TransactionState state) {
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                        "VALUES (%1, %2, %3, %4, %5, '%6', 1)")
             .arg(id)
             .arg(account)
             .arg(testsupport::storedDay(on))
             .arg(code(type))
             .arg(code(state))
             .arg(QString::fromLatin1(amount)));
  }
  // Each transaction's state and transfer state, by id.
  QString states() {
    return text(QStringLiteral("SELECT group_concat(id || ':' || state || '/' || ifnull(transfer_state, '-'), ' ') "
                               "FROM (SELECT * FROM transactions ORDER BY id)"));
  }

  ReconcileDialog* open(qint64 account = kCheckingId,
                        QSize size = {ReconcileDialog::kWidth, ReconcileDialog::kHeight}) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("reconcile.pvdb")});
    window.resize(900, 700);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    closed = showReconcileDialog(&window, container, account);
    auto* dialog = static_cast<ReconcileDialog*>(window.findChild<QDialog*>(QStringLiteral("reconcile-dialog")));
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return nullptr;
    dialog->resize(size);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(spinUntil([&] { return dialog->ticked().has_value(); }));
    return dialog;
  }
  template <class W>
  static W* find(QWidget& in, const QString& name) {
    return in.findChild<W*>(name);
  }
  template <class W>
  static W* find(QWidget& in, const char* name) {
    return find<W>(in, QString::fromLatin1(name));
  }
  static CandidateTile* tile(QWidget& dialog, qint64 id) {
    return find<CandidateTile>(dialog, QStringLiteral("reconcile-row-%1").arg(id));
  }
  static void type(ReconcileDialog& dialog, const QString& balance) {
    auto* field = find<QLineEdit>(dialog, "reconcile-balance");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, balance);
  }
  static QString readout(QWidget& dialog) { return find<QLabel>(dialog, "reconcile-difference")->text(); }
  static bool finalizeEnabled(QWidget& dialog) { return find<QPushButton>(dialog, "reconcile-finalize")->isEnabled(); }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("reconcile.pvdb");
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 3, 7), QTime(12, 0)));
  NumberMarks marks{};
  StateContainer container{
      {Override::of(registerClockProvider,
                    ComputedProvider<std::shared_ptr<Clock>>(
                        QStringLiteral("registerClockProvider"),
                        [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
       Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                                      [this](Ref&) { return marks; })),
       Override::of(reconcileNewTransactionProvider,
                    ComputedProvider<NewTransactionOpener>(QStringLiteral("reconcileNewTransactionProvider"),
                                                           [this](Ref&) -> NewTransactionOpener {
                                                             return [this](QWidget*, qint64 account) {
                                                               openedFor.push_back(account);
                                                               if (onNew) onNew();
                                                               return QtFuture::makeReadyFuture();
                                                             };
                                                           }))}};
  std::vector<qint64> openedFor;
  std::function<void()> onNew;
  QWidget window;
  QFuture<void> closed;
};

TEST_F(ReconcileDialogTest, TicksTheClearedCandidatesAndFinalizesOnlyTheTickedOnes) {
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reconcile"));
  ASSERT_TRUE(spinUntil([&] { return tile(*dialog, 2) != nullptr; }));
  EXPECT_EQ(tile(*dialog, 1), nullptr) << "reconciled lines are no candidates";
  const std::pair<qint64, bool> ticks[] = {{2, true}, {3, false}, {4, false}, {5, true}};
  for (const auto& [id, ticked] : ticks) {
    SCOPED_TRACE(id);
    ASSERT_NE(tile(*dialog, id), nullptr);
    EXPECT_EQ(tile(*dialog, id)->tick().isChecked(), ticked);
  }
  EXPECT_EQ(tile(*dialog, 5)->title(), QStringLiteral("Transfer from Savings"));
  EXPECT_EQ(find<QLabel>(*tile(*dialog, 5), "reconcile-row-subtitle")->text(),
            QStringLiteral("01/13/2024  ·  transfer"));
  const QLabel* amount = find<QLabel>(*tile(*dialog, 2), "reconcile-row-amount");
  EXPECT_EQ(amount->text(), QStringLiteral("-$20.00"));
  // In the negative colour, not the list's text colour.
  EXPECT_EQ(amount->palette().color(amount->foregroundRole()), financeColors(Brightness::light, false).negative);
  EXPECT_EQ(find<QLabel>(*dialog, "reconcile-starting-balance")->text(),
            QStringLiteral("Starting reconciled balance: $150.00"));
  EXPECT_EQ(readout(*dialog), QStringLiteral("Enter the statement ending balance to see the difference."));
  EXPECT_FALSE(finalizeEnabled(*dialog));
  EXPECT_EQ(find<QPushButton>(*dialog, "reconcile-statement-day")->text(), QStringLiteral("03/07/2024"));

  // 150 - 20 + 30: one cent off, then exactly.
  type(*dialog, QStringLiteral("160.01"));
  EXPECT_EQ(readout(*dialog), QStringLiteral("Cleared $160.00   ·   Difference $0.01"));
  EXPECT_FALSE(finalizeEnabled(*dialog));
  type(*dialog, QStringLiteral("160"));
  EXPECT_EQ(readout(*dialog), QStringLiteral("Balanced — ready to finalize."));
  EXPECT_TRUE(finalizeEnabled(*dialog));
  testsupport::saveScreenshot(*dialog, QStringLiteral("reconcile_dialog_balanced"));

  // Ticking the uncleared withdrawal puts it off by 5; unticking it again balances.
  QTest::mouseClick(&tile(*dialog, 3)->tick(), Qt::LeftButton);
  EXPECT_EQ(dialog->ticked(), (TickedIds{2, 3, 5}));
  EXPECT_EQ(readout(*dialog), QStringLiteral("Cleared $155.00   ·   Difference $5.00"));
  QTest::mouseClick(&tile(*dialog, 3)->tick(), Qt::LeftButton);
  ASSERT_TRUE(finalizeEnabled(*dialog));

  const QPointer<ReconcileDialog> alive(dialog);
  QTest::mouseClick(find<QPushButton>(*dialog, "reconcile-finalize"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return alive.isNull(); })) << "a successful finalize closes the dialog";
  EXPECT_TRUE(closed.isFinished());
  // The transfer is reconciled on its receiving side; its sending side and
  // the unticked lines keep their states.
  EXPECT_EQ(states(), QStringLiteral("1:2/- 2:2/- 3:0/- 4:3/- 5:0/2"));
  EXPECT_EQ(text(QStringLiteral("SELECT account_id || '|' || date || '|' || ending_balance FROM reconciliations")),
            QStringLiteral("2|%1|160").arg(testsupport::storedDay("2024-03-07")));
}

TEST_F(ReconcileDialogTest, APickedStatementDayIsTheOneLogged) {
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(find<QPushButton>(*dialog, "reconcile-statement-day"), Qt::LeftButton);
  auto* picker = static_cast<LoftdeskDatePicker*>(dialog->findChild<QDialog*>(QStringLiteral("reconcile-day-picker")));
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  picker->calendar().setSelectedDate(QDate(2024, 2, 29));
  QTest::mouseClick(find<QPushButton>(*picker, "date-picker-ok"), Qt::LeftButton);
  EXPECT_EQ(dialog->statementDay(), QDate(2024, 2, 29));
  EXPECT_EQ(find<QPushButton>(*dialog, "reconcile-statement-day")->text(), QStringLiteral("02/29/2024"));
  type(*dialog, QStringLiteral("160"));
  const QPointer<ReconcileDialog> alive(dialog);
  QTest::mouseClick(find<QPushButton>(*dialog, "reconcile-finalize"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
  EXPECT_EQ(text(QStringLiteral("SELECT date FROM reconciliations")),
            QString::number(testsupport::storedDay("2024-02-29")));
}

TEST_F(ReconcileDialogTest, AnAccountThatCannotBeLoadedShowsTheErrorViewAndNoFinalize) {
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("reconcile.pvdb")});
  window.show();
  (void)showReconcileDialog(&window, container, 99);
  auto* dialog = static_cast<ReconcileDialog*>(window.findChild<QDialog*>(QStringLiteral("reconcile-dialog")));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] {
    auto* error = dialog->findChild<QWidget*>(QStringLiteral("reconcile-error"));
    return error != nullptr && error->isVisibleTo(dialog);
  }));
  EXPECT_FALSE(finalizeEnabled(*dialog));
  EXPECT_FALSE(dialog->ticked().has_value());
}

TEST_F(ReconcileDialogTest, ABadBalanceShowsItsWordsAndKeepsFinalizeOff) {
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  auto* error = find<QLabel>(*dialog, "reconcile-balance-error");
  struct Case {
    const char* typed;
    const char* words;  // empty: accepted
  };
  const Case cases[] = {
      {"12.3.4", "Statement ending balance must be a valid number."},
      {"160.005", "Statement ending balance allows at most 2 decimal places"},
      {"-40", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type(*dialog, QString::fromLatin1(c.typed));
    EXPECT_EQ(find<QLineEdit>(*dialog, "reconcile-balance")->text(), QString::fromLatin1(c.typed));
    if (*c.words == '\0') {
      EXPECT_FALSE(error->isVisibleTo(dialog));
      EXPECT_TRUE(dialog->totals().has_value());
      EXPECT_EQ(readout(*dialog), QStringLiteral("Cleared $160.00   ·   Difference -$200.00"));
    } else {
      EXPECT_TRUE(error->isVisibleTo(dialog));
      EXPECT_TRUE(error->text().startsWith(QString::fromUtf8(c.words))) << error->text().toStdString();
      EXPECT_FALSE(dialog->totals().has_value());
      EXPECT_EQ(readout(*dialog), QStringLiteral("Enter the statement ending balance to see the difference."));
    }
    EXPECT_FALSE(finalizeEnabled(*dialog));
  }
  // The filter drops what no amount holds.
  type(*dialog, QStringLiteral("1x6y0"));
  EXPECT_EQ(find<QLineEdit>(*dialog, "reconcile-balance")->text(), QStringLiteral("160"));
  EXPECT_TRUE(finalizeEnabled(*dialog));
}

TEST_F(ReconcileDialogTest, ABalanceWhoseMarksReadTwoWaysIsRefused) {
  marks = NumberMarks{QStringLiteral(","), QStringLiteral(".")};
  ReconcileDialog* dialog = open(4);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return find<QLabel>(*dialog, "reconcile-nothing")->isVisibleTo(dialog); }));
  type(*dialog, QStringLiteral("1.234"));
  const std::optional<QString> expected =
      ambiguityMessage(dialog, QStringLiteral("1.234"), marks, false, 3);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(find<QLabel>(*dialog, "reconcile-balance-error")->text(), *expected);
  EXPECT_FALSE(finalizeEnabled(*dialog));
  // Three decimals are the dinar's own.
  type(*dialog, QStringLiteral("0,000"));
  EXPECT_FALSE(find<QLabel>(*dialog, "reconcile-balance-error")->isVisibleTo(dialog));
  EXPECT_TRUE(finalizeEnabled(*dialog));
}

TEST_F(ReconcileDialogTest, NothingLeftToReconcileIsBalancedAtTheStartingBalance) {
  exec("UPDATE transactions SET state = 2, transfer_state = 2");
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  auto* nothing = find<QLabel>(*dialog, "reconcile-nothing");
  ASSERT_TRUE(spinUntil([&] { return nothing->isVisibleTo(dialog); }));
  EXPECT_EQ(nothing->text(), QStringLiteral("Nothing to reconcile — every transaction is already reconciled."));
  EXPECT_EQ(find<QLabel>(*dialog, "reconcile-starting-balance")->text(),
            QStringLiteral("Starting reconciled balance: $162.00"));
  type(*dialog, QStringLiteral("162.00"));
  EXPECT_EQ(readout(*dialog), QStringLiteral("Balanced — ready to finalize."));
  EXPECT_TRUE(finalizeEnabled(*dialog));
}

TEST_F(ReconcileDialogTest, SelectAllAndDeselectAllReplaceTheTicks) {
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return tile(*dialog, 4) != nullptr; }));
  QTest::mouseClick(find<QToolButton>(*dialog, "reconcile-select-all"), Qt::LeftButton);
  EXPECT_EQ(dialog->ticked(), (TickedIds{2, 3, 4, 5}));
  EXPECT_TRUE(tile(*dialog, 4)->tick().isChecked());
  type(*dialog, QStringLiteral("162"));
  EXPECT_TRUE(finalizeEnabled(*dialog));
  QTest::mouseClick(find<QToolButton>(*dialog, "reconcile-deselect-all"), Qt::LeftButton);
  EXPECT_EQ(dialog->ticked(), TickedIds{});
  EXPECT_FALSE(tile(*dialog, 2)->tick().isChecked());
  EXPECT_EQ(readout(*dialog), QStringLiteral("Cleared $150.00   ·   Difference $12.00"));
}

TEST_F(ReconcileDialogTest, AFailedFinalizeChangesNothingAndLeavesTheDialogOpen) {
  exec("CREATE TRIGGER refuse_statements BEFORE INSERT ON reconciliations BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const QString before = states();
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  type(*dialog, QStringLiteral("160"));
  ASSERT_TRUE(finalizeEnabled(*dialog));
  QTest::mouseClick(find<QPushButton>(*dialog, "reconcile-finalize"), Qt::LeftButton);
  EXPECT_TRUE(dialog->isBusy());
  EXPECT_FALSE(find<QPushButton>(*dialog, "reconcile-cancel")->isEnabled());
  EXPECT_FALSE(find<QToolButton>(*dialog, "reconcile-select-all")->isEnabled());
  auto* fault = find<QLabel>(*dialog, "reconcile-fault");
  ASSERT_TRUE(spinUntil([&] { return !fault->text().isEmpty(); }));
  EXPECT_EQ(fault->text(), QStringLiteral("Something went wrong. Please try again."));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isBusy());
  EXPECT_TRUE(finalizeEnabled(*dialog));
  EXPECT_TRUE(find<QPushButton>(*dialog, "reconcile-cancel")->isEnabled());
  EXPECT_TRUE(find<QToolButton>(*dialog, "reconcile-new-transaction")->isEnabled());
  EXPECT_EQ(states(), before);
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM reconciliations")), QStringLiteral("0"));
  EXPECT_EQ(text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  testsupport::saveScreenshot(*dialog, QStringLiteral("reconcile_dialog_failed"));
  // A tick clears the fault line.
  QTest::mouseClick(&tile(*dialog, 3)->tick(), Qt::LeftButton);
  EXPECT_TRUE(fault->text().isEmpty());
}

TEST_F(ReconcileDialogTest, AFinalizeAfterTheDialogWasDismissedStillCommits) {
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  type(*dialog, QStringLiteral("160"));
  QTest::mouseClick(find<QPushButton>(*dialog, "reconcile-finalize"), Qt::LeftButton);
  dialog->reject();
  ASSERT_TRUE(spinUntil([&] { return states() == QStringLiteral("1:2/- 2:2/- 3:0/- 4:3/- 5:0/2"); }));
  EXPECT_TRUE(closed.isFinished());
}

TEST_F(ReconcileDialogTest, ANewTransactionShowsUpUntickedAndIsScrolledTo) {
  // A long list: the new line lands far below the visible part.
  QStringList rows;
  for (int i = 0; i < 300; ++i) {
    rows << QStringLiteral("(%1, %2, %3, %4, %5, '1', 1)")
                .arg(100 + i)
                .arg(kCheckingId)
                .arg(testsupport::storedDay("2024-02-01"))
                .arg(code(TransactionType::withdrawal))
                .arg(code(TransactionState::uncleared));
  }
  exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) VALUES ") +
       rows.join(QStringLiteral(", ")));
  ReconcileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(spinUntil([&] { return tile(*dialog, 2) != nullptr; }));
  // By name: the tile has no meta-object of its own to find it by.
  EXPECT_LT(dialog->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^reconcile-row-\\d+$"))).size(), 30)
      << "tiles are built near the viewport only";
  qint64 added = 0;
  onNew = [&] {
    added = addTransaction(*db, NewTransaction{.accountId = kCheckingId,
                                               .date = QDate(2024, 3, 1),
                                               .type = TransactionType::deposit,
                                               .amount = Decimal::fromUnscaled(900, 2),
                                               .state = TransactionState::cleared})
                .result();
  };
  QTest::mouseClick(find<QToolButton>(*dialog, "reconcile-new-transaction"), Qt::LeftButton);
  EXPECT_EQ(openedFor, std::vector<qint64>{kCheckingId});
  ASSERT_GT(added, 0);
  ASSERT_TRUE(spinUntil([&] { return tile(*dialog, added) != nullptr; }));
  CandidateTile* shown = tile(*dialog, added);
  EXPECT_FALSE(shown->tick().isChecked()) << "only the first arrival ticks the cleared lines";
  auto* list = find<QListView>(*dialog, "reconcile-candidates");
  ASSERT_TRUE(spinUntil([&] { return list->viewport()->rect().contains(shown->geometry()); }));
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
  testsupport::saveScreenshot(*dialog, QStringLiteral("reconcile_dialog_new_transaction"));
}

TEST_F(ReconcileDialogTest, ANarrowOrShortDialogFoldsItsControls) {
  ReconcileDialog* dialog = open(kCheckingId, {360, 300});
  ASSERT_NE(dialog, nullptr);
  const char* const names[] = {"reconcile-new-transaction", "reconcile-select-all", "reconcile-deselect-all"};
  const char* const words[] = {"New transaction", "Select all", "Deselect all"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    auto* button = find<QToolButton>(*dialog, names[i]);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(button->toolTip(), QString::fromLatin1(words[i]));
    EXPECT_FALSE(button->icon().isNull());
  }
  EXPECT_EQ(find<QListView>(*dialog, "reconcile-candidates")->parentWidget()->height(),
            ReconcileDialog::kShortListHeight);
  testsupport::saveScreenshot(*dialog, QStringLiteral("reconcile_dialog_narrow"));
  dialog->resize(ReconcileDialog::kWidth, ReconcileDialog::kHeight);
  ASSERT_TRUE(spinUntil([&] {
    return find<QToolButton>(*dialog, "reconcile-select-all")->toolButtonStyle() == Qt::ToolButtonTextOnly;
  }));
  EXPECT_EQ(find<QToolButton>(*dialog, "reconcile-new-transaction")->toolButtonStyle(),
            Qt::ToolButtonTextBesideIcon);
  EXPECT_TRUE(spinUntil([&] {
    return find<QListView>(*dialog, "reconcile-candidates")->parentWidget()->height() >
           ReconcileDialog::kShortListHeight;
  }));
}

TEST_F(ReconcileDialogTest, TheRegistersReconcileButtonOpensTheDialog) {
  container.controller(documentManagerProvider).setSession({db, QStringLiteral("reconcile.pvdb")});
  container.controller(selectedAccountIdProvider).set(kCheckingId);
  RegisterPage page(container);
  page.resize(1000, 600);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QPushButton* reconcile = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (reconcile = find<QPushButton>(page, "register-reconcile")) != nullptr; }));
  QTest::mouseClick(reconcile, Qt::LeftButton);
  ReconcileDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    return (dialog = static_cast<ReconcileDialog*>(page.findChild<QDialog*>(QStringLiteral("reconcile-dialog")))) !=
           nullptr;
  }));
  EXPECT_EQ(dialog->accountId(), kCheckingId);
  QTest::mouseClick(find<QPushButton>(*dialog, "reconcile-cancel"), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace pv
