#include "documents/doctor/legacy_schedules.h"

#include <gmock/gmock.h>

#include "core/tests/test_values.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::dec;

constexpr qint64 kDeposit = 1;
constexpr qint64 kWithdrawal = 2;
constexpr qint64 kTransfer = 3;
constexpr qint64 kWeekly = 2;
constexpr qint64 kMonthly = 4;
const QDate kDay(2024, 3, 5);

// Checking (1) and Savings (2); one bill "Rent" on Checking on 2024-03-05.
struct Ledger {
  std::vector<Account> accounts;
  std::vector<OriginalSchedule> bills;
  std::vector<ScheduledTransaction> schedules;
  std::vector<Transaction> transactions;

  Ledger() {
    for (const auto& [id, name] : {std::pair{1, "Checking"}, std::pair{2, "Savings"}}) {
      Account a;
      a.id = id;
      a.name = QString::fromLatin1(name);
      accounts.push_back(a);
    }
  }

  OriginalSchedule& bill(const char* amount = "120") {
    OriginalSchedule b;
    b.accountName = u"Checking"_s;
    b.nextDate = kDay;
    b.amount = dec(amount);
    b.comment = u"Rent"_s;
    b.typeCode = kWithdrawal;
    b.frequencyCode = kMonthly;
    bills.push_back(b);
    return bills.back();
  }

  ScheduledTransaction& schedule(const char* amount = "120") {
    ScheduledTransaction s;
    s.id = static_cast<qint64>(schedules.size()) + 1;
    s.accountId = 1;
    s.type = kWithdrawal;
    s.amount = dec(amount);
    s.comment = u"  Rent "_s;
    s.frequencyCode = kMonthly;
    s.anchorDate = kDay;
    s.nextDate = kDay;
    schedules.push_back(s);
    return schedules.back();
  }

  // The occurrence transaction of `day` for schedule `s`.
  void posted(const ScheduledTransaction& s, QDate day, const char* amount = "120", bool deleted = false) {
    Transaction t;
    t.id = 100 + static_cast<qint64>(transactions.size());
    t.amount = dec(amount);
    t.uid = occurrenceTransactionUid(*s.uid, day);
    if (deleted) t.deletedAt = StoredMoment(1);
    transactions.push_back(t);
  }

  std::vector<MisimportedSchedule> misimported() const {
    return findMisimportedSchedules(accounts, bills, schedules, transactions);
  }
};

TEST(LegacyBills, ReadFromThePlanOnlyForAnObjectText) {
  int reads = 0;
  const LegacyPlanReader reader = [&](const QString&) -> std::optional<LegacyPlan> {
    ++reads;
    LegacyPlan plan;
    plan.accounts = {{7, u"Checking"_s}, {8, u"Savings"_s}};
    LegacyPlanBill formula;
    formula.accountId = 7;
    formula.typeCode = kTransfer;
    formula.frequencyCode = kMonthly;
    formula.nextDate = kDay;
    formula.comment = u" Rent "_s;
    formula.transferAccountId = 8;
    formula.amountFormula = u"12.5"_s;  // only the transfer side has a formula
    formula.transferFormula = u"[Savings]*2"_s;
    formula.remainingPayments = 0;
    LegacyPlanBill plain = formula;
    plain.accountId = 9;  // no such account
    plain.amountFormula = u"[Checking]/4"_s;
    plain.transferAccountId.reset();
    plain.transferFormula.reset();
    plain.remainingPayments = 3;
    plain.splitLineCount = 2;
    plan.bills = {formula, plain};
    return plan;
  };
  EXPECT_THAT(originalSchedulesOf(u"  <xml/>"_s, reader), IsEmpty());
  EXPECT_THAT(originalSchedulesOf(QString(), reader), IsEmpty());
  EXPECT_THAT(originalSchedulesOf(u"{}"_s, LegacyPlanReader{}), IsEmpty());
  EXPECT_EQ(reads, 0);

  const std::vector<OriginalSchedule> bills = originalSchedulesOf(u"\n {\"bills\": []}"_s, reader);
  ASSERT_EQ(bills.size(), 2U);
  EXPECT_EQ(bills[0].accountName, u"Checking"_s);
  EXPECT_EQ(bills[0].comment, u"Rent"_s);
  EXPECT_EQ(bills[0].amount, dec("12.5"));
  EXPECT_EQ(bills[0].transferAccountName, u"Savings"_s);
  EXPECT_EQ(bills[0].remainingPayments, std::nullopt);
  EXPECT_EQ(bills[1].accountName, QString());
  EXPECT_EQ(bills[1].amount, Decimal());  // a real formula reads as 0
  EXPECT_EQ(bills[1].transferAccountName, std::nullopt);
  EXPECT_EQ(bills[1].remainingPayments, 3);
  EXPECT_EQ(bills[1].splitLineCount, 2);
  EXPECT_EQ(legacyBillKey(bills[0]), u"Checking|2024-3-5|Rent"_s);
  EXPECT_EQ(legacyBillLongKey(bills[0], dec("12.50")), u"Checking|2024-3-5|12.5|Rent"_s);
}

TEST(LegacyComparisons, MisimportedPairing) {
  struct LegacySchedulesCase {
    const char* name;
    std::function<void(Ledger&)> build;
    std::vector<qint64> reported;
  };
  const LegacySchedulesCase cases[] = {
      {"same type and frequency is correct", [](Ledger& l) {
         l.bill();
         l.schedule();
       }, {}},
      {"another frequency",
       [](Ledger& l) {
         l.bill();
         l.schedule().frequencyCode = kWeekly;
       },
       {1}},
      {"two schedules, one bill",
       [](Ledger& l) {
         l.bill();
         l.schedule().type = kDeposit;
         l.schedule().type = kDeposit;
       },
       {}},
      {"two bills that differ in frequency",
       [](Ledger& l) {
         l.bill();
         l.bill().frequencyCode = kWeekly;
         l.schedule().type = kDeposit;
       },
       {}},
      {"another amount is another key",
       [](Ledger& l) {
         l.bill();
         l.schedule("99").type = kDeposit;
       },
       {}},
      {"deleted schedules are left out",
       [](Ledger& l) {
         l.bill();
         l.schedule().deletedAt = StoredMoment(1);
         l.schedules.back().type = kDeposit;
       },
       {}},
      {"a plain-number expression pairs at its amount and at 0",
       [](Ledger& l) {
         l.bill("12.50").expressionText = u"12.50"_s;
         l.schedule("12.50").type = kDeposit;
         l.schedule("0").type = kDeposit;
       },
       {1, 2}},
  };
  for (const LegacySchedulesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    c.build(ledger);
    std::vector<qint64> reported;
    for (const MisimportedSchedule& m : ledger.misimported()) reported.push_back(m.scheduleId);
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(LegacyComparisons, MisimportedMissingTransferAndPayments) {
  Ledger ledger;
  OriginalSchedule& transfer = ledger.bill();
  transfer.typeCode = kTransfer;
  transfer.transferAccountName = u"Savings"_s;
  transfer.remainingPayments = 4;
  ScheduledTransaction& schedule = ledger.schedule();
  schedule.type = kTransfer;
  const std::vector<MisimportedSchedule> found = ledger.misimported();
  ASSERT_EQ(found.size(), 1U);
  EXPECT_TRUE(found[0].transferMissing);
  EXPECT_EQ(found[0].transferAccountName, u"Savings"_s);
  EXPECT_EQ(found[0].missingPayments, 4);
  EXPECT_FALSE(found[0].postedCountIsLowerBound);  // never posted

  ledger.schedules[0].transferAccountId = 2;
  ledger.schedules[0].remainingPayments = 4;
  EXPECT_THAT(ledger.misimported(), IsEmpty());
}

TEST(LegacyComparisons, PostedOccurrencesAndTheirLowerBound) {
  struct LegacySchedulesCase {
    const char* name;
    qint64 frequency;
    int present;  // of the three monthly dates, how many have their transaction
    bool deletedThird;
    std::size_t ids;
    bool lowerBound;
  };
  const LegacySchedulesCase cases[] = {
      {"monthly, all three present", kMonthly, 3, false, 3, false},
      {"monthly, one missing", kMonthly, 2, false, 2, true},
      {"monthly, one deleted", kMonthly, 3, true, 2, true},
      {"weekly always a lower bound", kWeekly, 0, false, 0, true},
  };
  for (const LegacySchedulesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    ledger.bill().typeCode = kDeposit;
    ScheduledTransaction& s = ledger.schedule();
    s.uid = u"r1"_s;
    s.frequencyCode = c.frequency;
    s.lastPostedDate = QDate(2024, 5, 5);
    for (int i = 0; i < c.present; ++i) ledger.posted(s, kDay.addMonths(i), "120", c.deletedThird && i == 2);
    const std::vector<MisimportedSchedule> found = ledger.misimported();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].postedTransactionIds.size(), c.ids);
    EXPECT_EQ(found[0].postedCountIsLowerBound, c.lowerBound);
  }
}

TEST(LegacyComparisons, SplitBills) {
  Ledger ledger;
  OriginalSchedule& carried = ledger.bill();
  carried.splitLineCount = 2;
  carried.tagCount = 1;
  ledger.schedule();
  EXPECT_THAT(findSplitBillSchedules(ledger.accounts, ledger.bills, ledger.schedules),
              ElementsAre(SplitBillSchedule{1, 2, 1}));

  ledger.schedules[0].children = u"[...]"_s;
  EXPECT_THAT(findSplitBillSchedules(ledger.accounts, ledger.bills, ledger.schedules), IsEmpty());
  ledger.schedules[0].children = QString();
  ledger.bill().tagCount = 3;  // a second bill that disagrees
  EXPECT_THAT(findSplitBillSchedules(ledger.accounts, ledger.bills, ledger.schedules), IsEmpty());
}

TEST(LegacyComparisons, ZeroAmounts) {
  struct LegacySchedulesCase {
    const char* name;
    std::function<void(Ledger&)> build;
    std::set<qint64> offered;
    std::vector<ZeroAmountSchedule> found;
  };
  const LegacySchedulesCase cases[] = {
      {"no bill, not automatic", [](Ledger& l) { l.schedule("0"); }, {}, {}},
      {"no bill, automatic", [](Ledger& l) { l.schedule("0").automatic = true; }, {}, {{1, QString(), {}}}},
      {"the bill's formula",
       [](Ledger& l) {
         l.bill("0").expressionText = u"[Checking]*2"_s;
         l.schedule("0");
       },
       {},
       {{1, u"[Checking]*2"_s, {}}}},
      {"a plain number tells nothing",
       [](Ledger& l) {
         l.bill("0").expressionText = u"12,50"_s;
         l.schedule("0");
       },
       {},
       {}},
      {"an offered schedule is not a zero amount",
       [](Ledger& l) { l.schedule("0").automatic = true; },
       {1},
       {}},
      {"a formula or an amount is no zero amount",
       [](Ledger& l) {
         l.schedule("0").amountExpression = u"1+1"_s;
         l.schedule("5").automatic = true;
       },
       {},
       {}},
  };
  for (const LegacySchedulesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    c.build(ledger);
    EXPECT_EQ(findZeroAmountSchedules(ledger.accounts, c.offered, ledger.bills, ledger.schedules, ledger.transactions),
              c.found);
  }
}

TEST(LegacyComparisons, ZeroPaymentsAreLiveOccurrencesOfExactlyZero) {
  Ledger ledger;
  ScheduledTransaction& s = ledger.schedule("0");
  s.automatic = true;
  s.uid = u"r1"_s;
  s.lastPostedDate = QDate(2024, 5, 5);
  ledger.posted(s, kDay, "0");
  ledger.posted(s, kDay.addMonths(1), "3");
  ledger.posted(s, kDay.addMonths(2), "0", true);
  EXPECT_EQ(findZeroAmountSchedules(ledger.accounts, {}, ledger.bills, ledger.schedules, ledger.transactions),
            (std::vector<ZeroAmountSchedule>{{1, QString(), {100}}}));
}

TEST(LegacyComparisons, FormulaOffers) {
  struct LegacySchedulesCase {
    const char* name;
    std::function<void(Ledger&)> build;
    std::vector<FormulaOffer> offers;
  };
  const LegacySchedulesCase cases[] = {
      {"the bill's formula",
       [](Ledger& l) {
         OriginalSchedule& b = l.bill("0");
         b.expressionText = u"[Checking] * 2"_s;
         b.amountFormula = u"[Checking]*2"_s;
         l.schedule("0");
       },
       {{1, u"[Checking] * 2"_s, u"[Checking]*2"_s, std::nullopt, {}}}},
      {"a plain amount beside a transfer formula shows the transfer formula",
       [](Ledger& l) {
         OriginalSchedule& b = l.bill("12.50");
         b.typeCode = kTransfer;
         b.expressionText = u"12.50"_s;
         b.amountFormula = u"12.5"_s;
         b.transferFormula = u"[Savings]/2"_s;
         l.schedule("12.50").type = kTransfer;
       },
       {{1, u"[Savings]/2"_s, u"12.5"_s, u"[Savings]/2"_s, {}}}},
      {"two bills with different formulas",
       [](Ledger& l) {
         l.bill("0").amountFormula = u"1+1"_s;
         l.bill("0").amountFormula = u"2+2"_s;
         l.schedule("0");
       },
       {}},
      {"another amount",
       [](Ledger& l) {
         l.bill("0").amountFormula = u"1+1"_s;
         l.schedule("4");
       },
       {}},
      {"another type",
       [](Ledger& l) {
         l.bill("0").amountFormula = u"1+1"_s;
         l.schedule("0").type = kDeposit;
       },
       {}},
      {"a schedule with a formula already",
       [](Ledger& l) {
         l.bill("0").amountFormula = u"1+1"_s;
         l.schedule("0").transferAmountExpression = u"3"_s;
       },
       {}},
      {"a bill without a formula", [](Ledger& l) {
         l.bill("0");
         l.schedule("0");
       }, {}},
  };
  for (const LegacySchedulesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    c.build(ledger);
    EXPECT_EQ(findFormulaOffers(ledger.accounts, ledger.bills, ledger.schedules, ledger.transactions), c.offers);
  }
}

}  // namespace
}  // namespace pv
