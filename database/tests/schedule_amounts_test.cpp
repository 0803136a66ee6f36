#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <memory>

#include "core/enums.h"
#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_labels.h"
#include "database/access/schedules/schedules.h"
#include "database/schema/integrity.h"
#include "database/tables/scheduled_transactions_table.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

std::optional<QString> formulaText(const char* value) {
  return value == nullptr ? std::nullopt : std::optional<QString>(QString::fromUtf8(value));
}

ScheduledTransaction withFormulas(const char* amount, const char* transferAmount) {
  return ScheduledTransaction{.amount = dec("0"), .amountExpression = formulaText(amount),
                              .transferAmountExpression = formulaText(transferAmount)};
}

TEST(ScheduleAmounts, FormulaAndNoAmountReadTheTextsUntrimmed) {
  struct Case {
    const char* amount;
    const char* transferAmount;
    bool formula;
  };
  const Case cases[] = {{nullptr, nullptr, false}, {"", nullptr, false}, {nullptr, "", false},
                        {" ", nullptr, true},      {nullptr, " ", true}, {R"(Balance("A"))", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.amount ? c.amount : "null") + " / " + (c.transferAmount ? c.transferAmount : "null"));
    const ScheduledTransaction schedule = withFormulas(c.amount, c.transferAmount);
    EXPECT_EQ(scheduleHasFormula(schedule), c.formula);
    EXPECT_EQ(scheduleHasNoAmount(schedule), !c.formula) << "the stored amount is 0";
    const ScheduleWorkedOut worked = scheduleAmountOn(schedule, day("2024-01-01"), nullptr);
    EXPECT_EQ(worked.fromFormula, c.formula);
    if (c.formula) {
      EXPECT_EQ(worked, ScheduleWorkedOut::notCalculable()) << "a formula without a source";
    }
  }
}

TEST(ScheduleAmounts, ComesToZeroOnlyForAnAmountEqualToZero) {
  EXPECT_FALSE(ScheduleWorkedOut::notCalculable().comesToZero());
  EXPECT_FALSE(ScheduleWorkedOut{}.comesToZero());
  for (const char* zero : {"0", "0.00", "-0.00"}) EXPECT_TRUE(ScheduleWorkedOut{.amount = dec(zero)}.comesToZero());
  EXPECT_FALSE(ScheduleWorkedOut{.amount = dec("0.01")}.comesToZero());
  const ScheduleWorkedOut constant = ScheduleWorkedOut::notCalculable();
  EXPECT_TRUE(constant.fromFormula);
  EXPECT_EQ(constant.fault, AmountExpressionFault::notCalculable);
  EXPECT_FALSE(constant.amount || constant.transferAmount || constant.faultDetail);
}

// Words that show which entry was asked for.
class TaggedWords final : public ScheduleFormulaWords {
 public:
  QString unknownAccount(const QString& name) const override { return QStringLiteral("unknown:") + name; }
  QString ambiguousAccount(const QString& name) const override { return QStringLiteral("ambiguous:") + name; }
  QString otherCurrency(const QString& account) const override { return QStringLiteral("currency:") + account; }
  QString badDate(const QString& text) const override { return QStringLiteral("date:") + text; }
};

TEST(ScheduleLabels, ReasonsTakeTheFaultsOwnWordsOrTheGenericOne) {
  struct Case {
    std::optional<AmountExpressionFault> fault;
    std::optional<QString> detail;
    const char* expected;
  };
  const QString generic = QStringLiteral("something it needs is missing or wrong");
  const Case cases[] = {
      {AmountExpressionFault::unknownAccount, QStringLiteral("Cash"), "unknown:Cash"},
      {AmountExpressionFault::unknownAccount, std::nullopt, "unknown:"},
      {AmountExpressionFault::ambiguousAccountName, QStringLiteral("cash"), "ambiguous:cash"},
      {AmountExpressionFault::otherCurrency, QStringLiteral("Euro"), "currency:Euro"},
      {AmountExpressionFault::badDate, QStringLiteral("2024-02-30"), "date:2024-02-30"},
      {AmountExpressionFault::notCalculable, QStringLiteral("x"), nullptr},
      {AmountExpressionFault::ambiguous, std::nullopt, nullptr},
      {std::nullopt, QStringLiteral("x"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault ? amountExpressionFaultName(*c.fault).toStdString() : "none");
    EXPECT_EQ(scheduleFormulaReason(TaggedWords(), c.fault, c.detail),
              c.expected ? QString::fromUtf8(c.expected) : generic);
  }
}

TEST(ScheduleLabels, LabelIsThePayeeThenTheCommentThenTheAccount) {
  struct Case {
    const char* comment;
    std::optional<QString> account;
    std::optional<QString> payee;
    const char* expected;
  };
  const Case cases[] = {
      {"  Rent ", QStringLiteral("Cash"), QStringLiteral("   "), "Rent"},
      {"Rent", QStringLiteral("Cash"), QStringLiteral(" Landlord "), "Landlord"},
      {" ", QStringLiteral("Cash"), std::nullopt, "Cash"},
      {"", std::nullopt, QString(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScheduledTransaction schedule;
    schedule.comment = QString::fromUtf8(c.comment);
    EXPECT_EQ(scheduleLabel(schedule, c.account, c.payee), QString::fromUtf8(c.expected));
  }
}

class ScheduleBooking : public testing::StampedDocument {
 protected:
  ScheduleBooking() {
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'Dollar', '$', 2), "
         "(2, 'EUR', 'Euro', '€', 2), (3, 'JPY', 'Yen', '¥', 0)");
    exec("UPDATE accounts SET currency_id = 1 WHERE id = 1");
    exec("INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (2, 'Dollars', 'a2', 1, 1), "
         "(3, 'Euros', 'a3', 2, 1), (4, 'Yen', 'a4', 3, 1)");
  }
  static ScheduledTransaction transfer(qint64 to, const char* amount, const char* transferAmount) {
    return ScheduledTransaction{.portfolioId = 1, .accountId = 1, .type = code(TransactionType::transfer),
                                .amount = dec(amount), .transferAccountId = to, .transferAmount = dec(transferAmount)};
  }
};

TEST_F(ScheduleBooking, BooksNothingByAmountFormulaAndTheReceivingCurrency) {
  ScheduledTransaction formulaOfZero = transfer(3, "0", "0");
  formulaOfZero.amountExpression = formulaText(R"(Balance("Cash"))");
  ScheduledTransaction noTransferAmount = transfer(3, "25", "0");
  noTransferAmount.transferAmount.reset();
  struct Case {
    const char* name;
    ScheduledTransaction schedule;
    bool nothing;
  };
  const Case cases[] = {
      {"a formula with a stored 0", formulaOfZero, false},
      {"no amount", ScheduledTransaction{.accountId = 1, .amount = dec("0.00")}, true},
      {"a zero transfer amount in one currency", transfer(2, "25.00", "0.00"), false},
      {"a zero transfer amount into another currency", transfer(3, "25.00", "0.00"), true},
      {"no transfer amount into another currency", noTransferAmount, false},
      {"a transfer amount into another currency", transfer(4, "25.00", "3000"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scheduleBooksNothing(*db, c.schedule).result(), c.nothing);
  }
}

TEST_F(ScheduleBooking, TheLoadedContextUsesTheNamedClockAndCountsAMissingCurrencyAsDollars) {
  exec("INSERT INTO transactions (id, account_id, date, type, amount, updated_at) VALUES "
       "(1, 4, 0, 1, '10', 1)");
  exec("UPDATE accounts SET initial_balance = '100' WHERE id = 4");
  // A currency row gone from under its account, as an old document may have it.
  exec("PRAGMA foreign_keys = OFF");
  exec("DELETE FROM currencies WHERE id = 3");
  exec("PRAGMA foreign_keys = ON");
  ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
      1, code(TransactionType::withdrawal), dec("0"), code(FrequencyType::oneMonth), day("2024-01-15"),
      day("2024-03-15"));
  row.amountExpression = formulaText(R"(Balance("Yen")/3)");
  const ScheduledTransaction schedule = getScheduledTransaction(*db, addScheduledTransaction(*db, row).result()).result();
  const auto at = [](const char* on) {
    return [moment = QDateTime(day(on), QTime(12, 0), Qt::UTC)] { return moment; };
  };
  const std::shared_ptr<ScheduleAmountSource> source =
      loadScheduleAmountSource(*db, schedule, at("2024-03-20")).result();
  ASSERT_NE(source, nullptr);
  // The yen account lost its currency row: USD with 2 places (not yen's 0), like Cash.
  EXPECT_EQ(source->workedOut(schedule, day("2024-03-15")).amount, dec("36.67"));
  EXPECT_EQ(source->workedOut(schedule, day("2024-03-15")).fromFormula, true);

  // Day numbers count back from the clock's day.
  ScheduledTransaction byDay = schedule;
  byDay.id = schedule.id + 1;
  byDay.amountExpression = formulaText(R"(Balance("Yen",25))");
  exec("INSERT INTO transactions (id, account_id, date, type, amount, updated_at) VALUES "
       "(2, 4, ?, 1, '5', 1)", {QDateTime(day("2024-03-01"), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()});
  const std::shared_ptr<ScheduleAmountSource> march =
      loadScheduleAmountSource(*db, schedule, at("2024-03-26")).result();
  const std::shared_ptr<ScheduleAmountSource> february =
      loadScheduleAmountSource(*db, schedule, at("2024-03-20")).result();
  EXPECT_EQ(march->workedOut(byDay, day("2024-03-15")).amount, dec("115"));
  EXPECT_EQ(february->workedOut(byDay, day("2024-03-15")).amount, dec("110"));
}

// The loader reads only what the balances need of each row: transfers out
// and in, split lines that transfer in, deleted rows left out; a row whose
// amount does not read fails the load as the table's own mapping does.
TEST_F(ScheduleBooking, TheLoadedBalancesFollowTransfersAndSplitLinesAndABadRowFailsTheLoad) {
  const qint64 on = QDateTime(day("2024-02-01"), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();
  exec("INSERT INTO transactions (id, account_id, date, type, amount, transfer_account_id, transfer_amount, "
       "deleted_at, updated_at) VALUES "
       "(10, 1, ?1, ?2, '100', NULL, NULL, NULL, 1), (11, 1, ?1, ?3, '30', 2, '30', NULL, 1), "
       "(12, 1, ?1, ?4, '50', NULL, NULL, NULL, 1), (13, 2, ?1, ?2, '1000', NULL, NULL, 5, 1)",
       {on, code(TransactionType::deposit), code(TransactionType::transfer), code(TransactionType::withdrawal)});
  exec("INSERT INTO transaction_splits (id, transaction_id, transfer_account_id, amount) VALUES (1, 12, 2, '-20'), "
       "(2, 12, NULL, '-30')");
  ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
      1, code(TransactionType::withdrawal), dec("0"), code(FrequencyType::oneMonth), day("2024-01-15"),
      day("2024-03-15"));
  row.amountExpression = formulaText(R"(Balance("Dollars"))");
  const ScheduledTransaction dollars = getScheduledTransaction(*db, addScheduledTransaction(*db, row).result()).result();
  ScheduledTransaction cash = dollars;
  cash.id = dollars.id + 1;
  cash.amountExpression = formulaText(R"(Balance("Cash"))");
  const std::shared_ptr<ScheduleAmountSource> source = loadScheduleAmountSource(*db, dollars).result();
  EXPECT_EQ(source->workedOut(dollars, day("2024-03-15")).amount, dec("50")) << "30 transferred, 20 by a split line";
  EXPECT_EQ(source->workedOut(cash, day("2024-03-15")).amount, dec("20")) << "100 in, 30 and 50 out";

  exec("UPDATE transactions SET amount = 'lots' WHERE id = 11");
  EXPECT_THROW((void)loadScheduleAmountSource(*db, dollars).result(), RowMappingError);
}

}  // namespace
}  // namespace pv
