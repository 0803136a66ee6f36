#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <QTime>

#include <functional>
#include <memory>
#include <variant>

#include "core/amount_function.h"
#include "core/canonical_formula.h"
#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "database/access/formulas/amount_function_data.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/register/register_bills.h"
#include "database/access/schedules/schedule_amount_context.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/schedules/schedules.h"
#include "database/access/transactions/transactions.h"
#include "stamped_document.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

// Accounts by id: 1 Checking, 2 Card (apr 18), 3 Cash and 4 cash, 5 Euro in
// EUR, 6 " Blank", 7 Tiny (apr 0.5), 8 Savings; all in USD but Euro. Today
// is 2024-04-15.
AmountFunctionData functionData() {
  AmountFunctionData data;
  const auto account = [](qint64 id, const char* name, const char* opening, const char* apr, const char* uid) {
    return Account{.id = id, .portfolioId = 1, .name = QString::fromUtf8(name), .initialBalance = dec(opening),
                   .apr = dec(apr), .uid = QString::fromLatin1(uid)};
  };
  data.accounts = {account(1, "Checking", "100", "0", "a1"), account(2, "Card", "-1000", "18", "a2"),
                   account(3, "Cash", "0", "0", "a3"),       account(4, "cash", "0", "0", "a4"),
                   account(5, "Euro", "70", "0", "a5"),      account(6, " Blank", "0", "0", "a6"),
                   account(7, "Tiny", "1.00", "0.5", "a7"),  account(8, "Savings", "0", "0", "a8")};
  for (const Account& a : data.accounts) {
    data.currencies[a.id] = {.code = a.id == 5 ? QStringLiteral(" eur ") : QStringLiteral("USD")};
  }
  const auto row = [](qint64 id, qint64 accountId, const char* on, TransactionType type, const char* amount) {
    return BalanceLine{.id = id, .accountId = accountId, .date = day(on), .type = code(type), .amount = dec(amount)};
  };
  BalanceLine transfer = row(12, 1, "2024-02-01", TransactionType::transfer, "5");
  transfer.transferAccountId = 8;
  data.transactions = {row(11, 1, "2024-02-01", TransactionType::withdrawal, "20"),
                       row(10, 1, "2024-01-10", TransactionType::deposit, "50"), transfer,
                       row(13, 1, "2030-01-01", TransactionType::deposit, "1000"),
                       row(20, 8, "2024-01-20", TransactionType::withdrawal, "30")};
  // Savings' split line that moves 30 into Checking.
  data.splits = {BalanceSplit{.id = 5, .transactionId = 20, .transferAccountId = 1, .amount = dec("-30")}};
  data.userDates = [](const QString& text) -> std::optional<QDate> {
    const QDate parsed = QDate::fromString(text, QStringLiteral("MM/dd/yyyy"));
    return parsed.isValid() ? std::optional<QDate>(parsed) : std::nullopt;
  };
  data.today = [] { return day("2024-04-15"); };
  return data;
}

ScheduledTransaction monthlySchedule(qint64 id, qint64 accountId, TransactionType type, const char* next) {
  return ScheduledTransaction{.id = id, .portfolioId = 1, .accountId = accountId, .type = code(type),
                              .frequencyCode = code(FrequencyType::oneMonth), .anchorDate = day(next),
                              .nextDate = day(next)};
}

std::optional<QString> written(const char* value) { return QString::fromUtf8(value); }

// The formula's value as text, or the fault's name and text.
QString outcome(const AmountExpressionResult& result) {
  if (const auto* value = std::get_if<Decimal>(&result)) return value->toString();
  const auto& fault = std::get<AmountFormulaFault>(result);
  return amountExpressionFaultName(fault.fault) + u' ' + fault.text.value_or(QStringLiteral("-"));
}

TEST(AmountFunctions, BalanceAndInterestAnswerFromTheLedger) {
  enum class Form { field, schedule, notReady };
  const struct {
    const char* formula;
    Form form;
    const char* expected;
  } cases[] = {
      // Opening 100, +50, +30 split in, -20 and -5 on 02-01, +1000 in 2030.
      {R"(Balance("checking"))", Form::field, "1155"},
      {R"(Balance("Checking","2024-01-05"))", Form::field, "100"},
      {R"(Balance("Checking","2024-01-20"))", Form::field, "180"},
      {R"(Balance("Checking","2024-02-01"))", Form::field, "155"},
      {R"(Balance("Checking","2029-12-31"))", Form::schedule, "155"},
      {R"(Balance("Checking",31))", Form::schedule, "155"},
      {R"(Balance("Savings"))", Form::field, "-25"},
      {R"(Balance("Checking","2024-02-29"))", Form::schedule, "155"},
      {R"(Balance("Checking","2024-02-30"))", Form::field, "badDate 2024-02-30"},
      {R"(Balance("Checking","01/20/2024"))", Form::field, "180"},
      {R"(Balance("Checking","01/20/2024"))", Form::schedule, "badDate 01/20/2024"},
      {R"(Balance("Cash"))", Form::field, "ambiguousAccountName Cash"},
      {R"(Balance("Blank"))", Form::field, "unknownAccount Blank"},
      {R"(Balance("Euro"))", Form::field, "otherCurrency Euro"},
      {R"(Interest("Card"))", Form::schedule, "15"},
      {R"(Interest("Tiny")+1)", Form::field, "1"},
      {R"(Balance("Checking"))", Form::notReady, "notCalculable "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    AmountFunctionData data = functionData();
    data.ready = c.form != Form::notReady;
    const auto source = AmountFunctionSource::make(std::move(data));
    const auto functions =
        c.form == Form::schedule ? source->forSchedule(1, day("2024-04-15")) : source->forField(1);
    const auto card = source->forField(2);
    AmountFunctionResolver* resolver = QString::fromUtf8(c.formula).contains(u"Card") ? card.get() : functions.get();
    EXPECT_EQ(outcome(evaluateCanonicalFormula(QString::fromUtf8(c.formula), 2, resolver)), QString::fromUtf8(c.expected));
  }
}

TEST(AmountFunctions, DayOfMonthLooksBackToTheMostRecentSuchDay) {
  const struct {
    const char* today;
    int dayOfMonth;
    const char* expected;
  } cases[] = {
      {"2024-04-15", 31, "2024-03-31"}, {"2024-04-30", 31, "2024-03-31"}, {"2024-03-15", 15, "2024-03-15"},
      {"2024-03-10", 30, "2024-02-29"}, {"2023-03-10", 31, "2023-02-28"}, {"2023-03-31", 31, "2023-03-31"},
      {"2024-01-10", 31, "2023-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.today);
    EXPECT_EQ(recentDayOfMonth(day(c.today), c.dayOfMonth), day(c.expected));
  }
}

TEST(AmountFunctions, MonthlyInterestIsCutThenRoundedToCents) {
  const struct {
    const char* balance;
    const char* apr;
    const char* expected;
  } cases[] = {
      {"-1000.00", "18", "15.00"}, {"1.00", "0.5", "0.00"}, {"1", "6", "0.01"},
      {"-1", "6", "0.01"},         {"100", "1", "0.08"},    {"1015", "18", "15.23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    EXPECT_EQ(monthlyInterest(dec(c.balance), dec(c.apr)), dec(c.expected));
  }
}

TEST(AmountFunctions, LazyFunctionsAskAtTheMomentOfTheCall) {
  std::shared_ptr<AmountFunctionSource> current;
  LazyAmountFunctions lazy([&current]() -> std::shared_ptr<AmountFunctionResolver> {
    return current ? current->forField(1) : nullptr;
  });
  EXPECT_EQ(outcome(evaluateCanonicalFormula(QStringLiteral(R"(Balance("Checking"))"), 2, &lazy)),
            QStringLiteral("notCalculable "));
  current = AmountFunctionSource::make(functionData());
  EXPECT_EQ(outcome(evaluateCanonicalFormula(QStringLiteral(R"(Balance("Checking"))"), 2, &lazy)),
            QStringLiteral("1155"));
}

TEST(ScheduleAmountContext, WorksOutAmountsByTheCurrencyRules) {
  const auto transfer = [](qint64 to, const char* expression) {
    ScheduledTransaction s = monthlySchedule(1, 1, TransactionType::transfer, "2024-05-01");
    s.amount = dec("-7");
    s.transferAccountId = to;
    s.transferAmount = dec("6");
    s.transferAmountExpression = written(expression);
    return s;
  };
  ScheduledTransaction stored = monthlySchedule(1, 1, TransactionType::withdrawal, "2024-05-01");
  stored.amount = dec("-7");
  stored.transferAmount = dec("6");
  ScheduledTransaction formula = stored;
  formula.amountExpression = written(R"(Balance("Checking","2024-01-20")*-1)");
  ScheduledTransaction unknown = stored;
  unknown.amountExpression = written(R"(Balance("Nowhere"))");
  const struct {
    const char* name;
    ScheduledTransaction schedule;
    ScheduleWorkedOut expected;
  } cases[] = {
      {"stored", stored, {.amount = dec("-7"), .transferAmount = dec("6"), .fromFormula = true}},
      {"formula, absolute", formula, {.amount = dec("180"), .transferAmount = dec("6"), .fromFormula = true}},
      {"fault", unknown,
       {.fromFormula = true, .fault = AmountExpressionFault::unknownAccount, .faultDetail = written("Nowhere")}},
      {"same currency", transfer(8, "999"), {.amount = dec("-7"), .fromFormula = true}},
      {"other currency", transfer(5, R"(Balance("Euro")/2)"),
       {.amount = dec("-7"), .transferAmount = dec("35"), .fromFormula = true}},
      {"other currency's fault", transfer(5, R"(Balance("Checking"))"),
       {.fromFormula = true, .fault = AmountExpressionFault::otherCurrency, .faultDetail = written("Checking")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = AmountFunctionSource::make(functionData());
    EXPECT_EQ(source->schedulesContext().workedOut(c.schedule, day("2024-05-01")), c.expected);
  }
  AmountFunctionData loading = functionData();
  loading.ready = false;
  EXPECT_EQ(AmountFunctionSource::make(std::move(loading))->schedulesContext().workedOut(stored, day("2024-05-01")),
            (ScheduleWorkedOut{.fromFormula = true, .fault = AmountExpressionFault::notCalculable}));
}

TEST(ScheduleAmountContext, InterestWalksTheBillsBeforeItsDay) {
  // The card's monthly payment is its own interest: each occurrence counts
  // the payments before it.
  ScheduledTransaction interest = monthlySchedule(1, 2, TransactionType::withdrawal, "2024-03-01");
  interest.amountExpression = written(R"(Interest("Card"))");
  AmountFunctionData data = functionData();
  data.schedules = {interest};
  const auto source = AmountFunctionSource::make(std::move(data));
  const ScheduleWorkedOut may = source->schedulesContext().workedOut(interest, day("2024-05-01"));
  // 1000 → 15.00; 1015 → 15.225 → 15.23; 1030.23 → 15.45345 → 15.45.
  EXPECT_EQ(may.amount, dec("15.45"));
  EXPECT_EQ(source->billsBefore(2, day("2024-05-01")), dec("-30.23"));
  EXPECT_EQ(source->schedulesContext().workedOut(interest, day("2024-03-01")).amount, dec("15.00"));

  // A bill before the day that cannot be worked out leaves Interest open.
  ScheduledTransaction broken = monthlySchedule(2, 2, TransactionType::deposit, "2024-03-01");
  broken.amountExpression = written(R"(Balance("Nowhere"))");
  AmountFunctionData withBroken = functionData();
  withBroken.schedules = {broken};
  const auto open = AmountFunctionSource::make(std::move(withBroken));
  EXPECT_EQ(outcome(evaluateCanonicalFormula(QStringLiteral(R"(Interest("Card"))"), 2, open->forField(2).get())),
            QStringLiteral("notCalculable "));
}

TEST(ScheduleAmountContext, BillsCountDepositsTransfersInAndSplitLinesIn) {
  // Seen from Checking (1), before 2024-03-10: two monthly dates each.
  ScheduledTransaction deposit = monthlySchedule(1, 1, TransactionType::deposit, "2024-01-10");
  deposit.amount = dec("100");
  ScheduledTransaction payment = monthlySchedule(2, 1, TransactionType::withdrawal, "2024-01-10");
  payment.amount = dec("-30");
  ScheduledTransaction incoming = monthlySchedule(3, 8, TransactionType::transfer, "2024-01-10");
  incoming.amount = dec("-9");
  incoming.transferAccountId = 1;
  incoming.transferAmount = dec("8");
  ScheduledTransaction splitIn = monthlySchedule(4, 8, TransactionType::withdrawal, "2024-01-10");
  splitIn.amount = dec("-5");
  splitIn.children = written(R"({"s":[{"a":"-4","x":"a1"},{"a":"-1","x":"a3"}]})");
  ScheduledTransaction elsewhere = monthlySchedule(5, 8, TransactionType::withdrawal, "2024-01-10");
  elsewhere.amount = dec("-1000");
  ScheduledTransaction deleted = payment;
  deleted.id = 6;
  deleted.deletedAt = StoredMoment(9);
  AmountFunctionData data = functionData();
  data.schedules = {deposit, payment, incoming, splitIn, elsewhere, deleted};
  const auto source = AmountFunctionSource::make(std::move(data));
  EXPECT_EQ(source->billsBefore(1, day("2024-03-10")), dec("164"));  // 2 × (100 - 30 + 8 + 4)
  EXPECT_EQ(source->billsBefore(1, day("2024-01-10")), dec("0"));

  // The same sums as the register's bill lines dated before each day.
  QHash<QString, qint64> uids;
  for (const Account& account : source->data().accounts) uids.insert(*account.uid, account.id);
  const std::vector<BillOccurrence> lines =
      billOccurrences(1, 6, source->data().schedules, &source->schedulesContext(),
                      QDateTime(day("2024-01-01"), QTime(12, 0)), {.accountIdByUid = uids});
  for (const QDate before : {day("2024-01-11"), day("2024-02-10"), day("2024-04-30")}) {
    SCOPED_TRACE(before.toString(Qt::ISODate).toStdString());
    Decimal net;
    for (const BillOccurrence& line : lines) {
      if (line.date < before) net += line.deposit - line.withdrawal;
    }
    EXPECT_EQ(source->billsBefore(1, before), net);
  }
}

class ScheduleAmountLoading : public testing::StampedDocument {};

TEST_F(ScheduleAmountLoading, AFormulaPostedWithoutALoaderIsWorkedOut) {
  exec("INSERT INTO accounts (id, name, uid, updated_at, initial_balance) VALUES (2, 'Savings', 'a2', 1, '250.5')");
  for (const auto& [on, amount] : {std::pair{"2024-03-01", "50"}, std::pair{"2024-03-20", "1000"}}) {
    (void)pv::addTransaction(*db, NewTransaction{.accountId = 2, .date = day(on), .type = TransactionType::deposit,
                                                  .amount = dec(amount)})
        .result();
  }
  ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
      1, code(TransactionType::withdrawal), dec("0"), code(FrequencyType::oneMonth), day("2024-01-15"),
      day("2024-03-15"));
  row.amountExpression = written(R"(Balance("Savings","2024-03-14")/2)");
  const qint64 id = addScheduledTransaction(*db, row).result();
  EXPECT_TRUE(postScheduledOccurrence(*db, id, day("2024-03-15")).result());
  EXPECT_EQ(text("SELECT amount FROM transactions WHERE account_id = 1"), QStringLiteral("150.25"));  // (250.5 + 50) / 2
}

}  // namespace
}  // namespace pv
