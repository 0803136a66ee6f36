// Reconciling an account below the dialog: which lines are candidates and
// ticked, the totals they give, and what finishing writes, or why not.
#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "core/enums.h"
#include "core/tests/stored_day.h"
#include "ledger/register/reconcile_session.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

RegisterRow line(qint64 id, TransactionState state, const char* net) {
  RegisterRow row;
  row.id = id;
  row.state = state;
  const Decimal amount = dec(net);
  (amount < Decimal() ? row.withdrawal : row.deposit) = amount.abs();
  return row;
}

// Checking (2) on 100: reconciled +50, cleared -20, uncleared -5, imported
// +7, and a transfer of 30 from savings (3) whose receiving side is cleared
// while its sending side is not; a bill line and another account's split
// line besides.
class ReconcileSessionTest : public testsupport::LedgerDocumentTest {
 public:
  ReconcileSessionTest() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 1, '100', 1), "
                        "(3, 'Savings', 'a3', 1, %1, 2, '0', 1)")
             .arg(code(AccountType::checking)));
    const struct {
      qint64 id;
      TransactionType type;
      const char* amount;
      TransactionState state;
    } own[] = {{1, TransactionType::deposit, "50", TransactionState::reconciled},
               {2, TransactionType::withdrawal, "20", TransactionState::cleared},
               {3, TransactionType::withdrawal, "5", TransactionState::uncleared},
               {4, TransactionType::deposit, "7", TransactionState::imported}};
    for (const auto& row : own) {
      exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                          "VALUES (%1, 2, %2, %3, %4, '%5', 1)")
               .arg(row.id)
               .arg(testsupport::storedDay("2024-01-10"))
               .arg(code(row.type))
               .arg(code(row.state))
               .arg(QString::fromLatin1(row.amount)));
    }
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, transfer_account_id, "
                        "transfer_state, updated_at) VALUES (5, 3, %1, %2, %3, '30', 2, %4, 1)")
             .arg(testsupport::storedDay("2024-01-13"))
             .arg(code(TransactionType::transfer))
             .arg(code(TransactionState::uncleared))
             .arg(code(TransactionState::cleared)));
    RegisterRow transfer = line(5, TransactionState::cleared, "30");
    transfer.isTransfer = true;
    transfer.incoming = true;
    RegisterRow bill = line(billRowId(9, QDate(2024, 2, 1), 0), TransactionState::uncleared, "-1");
    bill.isBill = true;
    rows = std::make_shared<const std::vector<RegisterRow>>(std::vector<RegisterRow>{
        line(1, TransactionState::reconciled, "50"), line(2, TransactionState::cleared, "-20"),
        line(3, TransactionState::uncleared, "-5"), line(4, TransactionState::imported, "7"), transfer,
        line(-8, TransactionState::cleared, "4"), bill});
  }

  static std::vector<qint64> ids(const std::vector<RegisterRow>& lines) {
    std::vector<qint64> out;
    for (const RegisterRow& row : lines) out.push_back(row.id);
    return out;
  }
  // Each transaction's state and transfer state, by id.
  QString states() {
    return cells(u"SELECT id || ':' || state || '/' || ifnull(transfer_state, '-') FROM transactions ORDER BY id"_s);
  }
  QString statements() {
    return cells(u"SELECT account_id || '|' || date || '|' || ending_balance FROM reconciliations"_s);
  }

  RegisterRowList rows;
  ReconcileSession session{2, QDate(2024, 3, 7)};
};

TEST_F(ReconcileSessionTest, TicksTheClearedCandidatesFirstAndKeepsTheTicksAfter) {
  EXPECT_FALSE(session.ticked().has_value());
  session.tick(2, false);
  session.tickAll();
  EXPECT_FALSE(session.ticked().has_value()) << "nothing to tick before the lines";
  EXPECT_TRUE(session.setLines(rows, dec("150")));
  EXPECT_EQ(ids(session.candidates()), (std::vector<qint64>{2, 3, 4, 5}));
  EXPECT_EQ(session.ticked(), (TickedIds{2, 5}));
  session.tick(3, true);
  session.tick(2, false);
  EXPECT_EQ(session.ticked(), (TickedIds{3, 5}));
  EXPECT_FALSE(session.setLines(rows, dec("150"))) << "the same list keeps its candidates";
  auto fewer = std::make_shared<const std::vector<RegisterRow>>(std::vector<RegisterRow>{(*rows)[2]});
  EXPECT_TRUE(session.setLines(fewer, dec("150")));
  EXPECT_EQ(ids(session.candidates()), std::vector<qint64>{3});
  EXPECT_EQ(session.ticked(), (TickedIds{3, 5})) << "a later list keeps the ticks";
  session.tickAll();
  EXPECT_EQ(session.ticked(), TickedIds{3});
  session.tickNone();
  EXPECT_EQ(session.ticked(), TickedIds{});
}

TEST_F(ReconcileSessionTest, TotalsNeedTheLinesAndABalanceAndCountOnlyTickedCandidates) {
  session.setStatementBalance(dec("160"));
  EXPECT_FALSE(session.totals().has_value());
  session.setLines(rows, dec("150"));
  session.setStatementBalance(std::nullopt);
  EXPECT_FALSE(session.totals().has_value());
  struct Case {
    const char* name;
    std::function<void(ReconcileSession&)> ticks;
    const char* balance;
    const char* cleared;
    const char* difference;
  };
  const Case cases[] = {
      {"the cleared ones", [](ReconcileSession&) {}, "160", "160", "0"},
      {"a cent off", [](ReconcileSession&) {}, "160.01", "160", "0.01"},
      {"every candidate", [](ReconcileSession& s) { s.tickAll(); }, "162", "162", "0"},
      {"none", [](ReconcileSession& s) { s.tickNone(); }, "162", "150", "12"},
  };
  for (const Case& c : cases) {
    ReconcileSession fresh{2, QDate(2024, 3, 7)};
    fresh.setLines(rows, dec("150"));
    c.ticks(fresh);
    fresh.setStatementBalance(dec(c.balance));
    ASSERT_TRUE(fresh.totals().has_value()) << c.name;
    EXPECT_EQ(fresh.totals()->cleared, dec(c.cleared)) << c.name;
    EXPECT_EQ(fresh.totals()->difference, dec(c.difference)) << c.name;
  }
}

TEST_F(ReconcileSessionTest, FinishingReconcilesTheTickedSidesAndLogsTheStatementOnItsDay) {
  session.setLines(rows, dec("150"));
  session.setStatementBalance(dec("160"));
  session.setStatementDay(QDate(2024, 2, 29));
  const ReconcileResult result = session.finish(db.get()).result();
  EXPECT_TRUE(std::holds_alternative<ReconcileFinished>(result));
  // The transfer is reconciled on its receiving side; its sending side and
  // the unticked lines keep their states.
  EXPECT_EQ(states(), u"1:2/-,2:2/-,3:0/-,4:3/-,5:0/2"_s);
  EXPECT_EQ(statements(), u"2|%1|160"_s.arg(testsupport::storedDay("2024-02-29")));
}

TEST_F(ReconcileSessionTest, NothingIsWrittenUnlessBalancedAndWritten) {
  const QString before = states();
  session.setLines(rows, dec("150"));
  EXPECT_TRUE(std::holds_alternative<ReconcileNotBalanced>(session.finish(db.get()).result())) << "no balance";
  session.setStatementBalance(dec("160.01"));
  EXPECT_TRUE(std::holds_alternative<ReconcileNotBalanced>(session.finish(db.get()).result())) << "a cent off";
  session.setStatementBalance(dec("160"));
  const ReconcileResult alone = session.finish(nullptr).result();
  ASSERT_TRUE(std::holds_alternative<ReconcileRefused>(alone)) << "no document";
  EXPECT_EQ(std::get<ReconcileRefused>(alone).words, u"Something went wrong. Please try again."_s);

  exec(u"CREATE TRIGGER refuse_statements BEFORE INSERT ON reconciliations "
       u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  const ReconcileResult failed = session.finish(db.get()).result();
  ASSERT_TRUE(std::holds_alternative<ReconcileRefused>(failed));
  EXPECT_EQ(std::get<ReconcileRefused>(failed).words, u"Something went wrong. Please try again."_s);
  EXPECT_EQ(states(), before) << "the marks are rolled back with the statement";
  EXPECT_EQ(statements(), QString());
}

}  // namespace
}  // namespace pv
