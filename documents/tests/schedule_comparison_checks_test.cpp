#include <gmock/gmock.h>

#include "documents/doctor/audit_checks.h"
#include "documents/doctor/document_audit.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kLabel = u"\u201CChecking, $120.00, Rent\u201D"_s;
const QString kUnchanged = u" Nothing was changed: open the scheduled transaction to correct it."_s;

// Checking in dollars with schedule 1, a monthly withdrawal of 120 "Rent",
// and transaction 7 of 5 on 2024-03-05.
DocumentSnapshot ledger() {
  DocumentSnapshot s;
  Currency usd;
  usd.id = 1;
  usd.code = u"USD"_s;
  usd.symbol = u"$"_s;
  usd.decimalPlaces = 2;
  s.currencies = {usd};
  Account checking;
  checking.id = 1;
  checking.name = u"Checking"_s;
  checking.currencyId = 1;
  s.accounts = {checking};
  ScheduledTransaction rent;
  rent.id = 1;
  rent.accountId = 1;
  rent.type = 2;
  rent.amount = Decimal(120);
  rent.comment = u"Rent"_s;
  rent.frequencyCode = 4;
  rent.anchorDate = rent.nextDate = QDate(2026, 1, 5);
  rent.uid = u"r1"_s;
  s.schedules = {rent};
  Transaction t;
  t.id = 7;
  t.accountId = 1;
  t.date = QDate(2024, 3, 5);
  t.amount = Decimal(5);
  s.transactions = {t};
  return s;
}

std::vector<QString> messagesOf(const DocumentSnapshot& s, const char* code) {
  std::vector<QString> messages;
  for (const AuditFinding& f : auditDocument(s, QDateTime(QDate(2026, 1, 1), QTime(12, 0)), NumberMarks{}).findings) {
    if (f.code == QLatin1StringView(code)) messages.push_back(f.message);
  }
  return messages;
}

MisimportedSchedule sameKind() {
  return MisimportedSchedule{.scheduleId = 1, .typeCode = 2, .frequencyCode = 4, .legacyTypeCode = 2,
                             .legacyFrequencyCode = 4};
}

TEST(ScheduleComparisonChecks, MisimportedWording) {
  struct ScheduleComparisonChecksCase {
    const char* name;
    MisimportedSchedule item;
    bool automatic;
    std::map<QString, ScheduleHold> holds;
    QString message;
  };
  MisimportedSchedule transfer = sameKind();
  transfer.transferMissing = true;
  transfer.transferAccountName = u"Savings"_s;
  MisimportedSchedule both = transfer;
  both.missingPayments = 3;
  both.postedTransactionIds = {7, 8};
  both.postedCountIsLowerBound = true;
  MisimportedSchedule count = sameKind();
  count.missingPayments = 1;
  count.postedTransactionIds = {7};
  MisimportedSchedule other = sameKind();
  other.frequencyCode = 2;
  other.legacyTypeCode = 3;
  other.transferMissing = true;
  other.missingPayments = 1;
  other.postedCountIsLowerBound = true;
  const QString pending = u" Until you do, Loftdesk does not post it automatically."_s;
  const ScheduleComparisonChecksCase cases[] = {
      {"transfer", transfer, false, {},
       kLabel + " was imported by Loftdesk 1.0.0 or 1.0.1 without its transfer to Savings, as your Brackel file has "
                "it. Since the import it has posted no transactions."_L1 + kUnchanged},
      {"both, a lower bound", both, false, {},
       kLabel + " was imported by Loftdesk 1.0.0 or 1.0.1 without its transfer to Savings and its 3 payments left, "
                "as your Brackel file has it. Since the import it has posted at least 2 transactions."_L1 +
           kUnchanged},
      {"count", count, false, {},
       kLabel + " was imported by Loftdesk 1.0.0 or 1.0.1 without its 1 payment left, as your Brackel file has it. "
                "Since the import it has posted 1 transaction."_L1 + kUnchanged},
      {"another kind, automatic without a hold", other, true, {},
       kLabel + " was imported by Loftdesk 1.0.0 or 1.0.1 and is now Expense that repeats Weekly, but your Brackel "
                "file has it as Transfer to ? that repeats Monthly, with 1 payment left. Since the import it has "
                "posted no transactions that Loftdesk can find."_L1 + kUnchanged + pending},
      {"automatic and released", count, true, {{u"r1"_s, ScheduleHold{2, 4, true}}},
       kLabel + " was imported by Loftdesk 1.0.0 or 1.0.1 without its 1 payment left, as your Brackel file has it. "
                "Since the import it has posted 1 transaction."_L1 + kUnchanged},
      {"automatic and held as it is", count, true, {{u"r1"_s, ScheduleHold{2, 4, false}}},
       kLabel + " was imported by Loftdesk 1.0.0 or 1.0.1 without its 1 payment left, as your Brackel file has it. "
                "Since the import it has posted 1 transaction."_L1 + kUnchanged + pending},
  };
  for (const ScheduleComparisonChecksCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSnapshot s = ledger();
    s.schedules[0].automatic = c.automatic;
    s.scheduleHolds = c.holds;
    s.misimported = {c.item, MisimportedSchedule{.scheduleId = 99}};  // 99 is gone
    EXPECT_THAT(messagesOf(s, "schedule.misimported"), ::testing::ElementsAre(c.message));
  }
}

TEST(ScheduleComparisonChecks, ZeroAmountsOffersAndSplitBills) {
  DocumentSnapshot s = ledger();
  s.schedules[0].automatic = true;
  s.zeroAmount = {{1, QString(), {}}, {1, u"[Checking]*2"_s, {4, 5}}};
  s.formulaOffers = {{1, u"[Checking] * 2"_s, u"[Checking]*2"_s, std::nullopt, {4}}};
  s.splitBills = {{1, 2, 1}, {1, 0, 3}};
  EXPECT_THAT(messagesOf(s, "schedule.zero_amount"),
              ::testing::ElementsAre(kLabel + " has an amount of 0.00, so Loftdesk does not post it automatically. "
                                              "Post it yourself with Post now, or open it and type an amount."_L1,
                                     kLabel + " has an amount of 0.00. In Brackel its amount is worked out from "
                                              "[Checking]*2, and Loftdesk does not calculate Brackel's formulas yet. "
                                              "Open the scheduled transaction and type the amount. Until you do, "
                                              "Loftdesk does not post it automatically. It has posted 2 payments of "
                                              "0.00."_L1));
  EXPECT_THAT(messagesOf(s, "schedule.formula_offer"),
              ::testing::ElementsAre(kLabel + " was imported without its formula. In Brackel its amount is worked "
                                              "out from [Checking] * 2, and Loftdesk can now keep that formula and "
                                              "work it out for each due date. It has posted 1 payment of 0.00."_L1));
  EXPECT_THAT(messagesOf(s, "schedule.split_bill"),
              ::testing::ElementsAre(kLabel + ": In Brackel this bill has 2 split lines and 1 tag. Loftdesk keeps a "
                                              "schedule's amount only, so this schedule has none of them and every "
                                              "payment it posts is a plain one. Nothing was changed."_L1,
                                     kLabel + ": In Brackel this bill has 3 tags. Loftdesk keeps a schedule's amount "
                                              "only, so this schedule has none of them and every payment it posts is "
                                              "a plain one. Nothing was changed."_L1));
  EXPECT_EQ(carriedWords(1, 0), u"1 split line"_s);

  const AuditReport report = auditDocument(s, QDateTime(QDate(2026, 1, 1), QTime(12, 0)), NumberMarks{});
  const auto offer = std::find_if(report.findings.begin(), report.findings.end(),
                                  [](const AuditFinding& f) { return f.code == "schedule.formula_offer"_L1; });
  ASSERT_NE(offer, report.findings.end());
  ASSERT_NE(offer->formulaOffer, nullptr);
  EXPECT_EQ(offer->formulaOffer->amountFormula, u"[Checking]*2"_s);
  EXPECT_FALSE(offer->repair.has_value());
}

TEST(ScheduleComparisonChecks, DatesAndOversizeRecords) {
  DocumentSnapshot s = ledger();
  s.datesNotTold = 1;
  s.datesCorrected = 2;
  s.datesNowKept = 3;
  EXPECT_THAT(messagesOf(s, "dates.not_told"),
              ::testing::ElementsAre(u"1 date may be one day off: Loftdesk could not tell in which time zone it was "
                                     u"entered. Check it against your statements."_s));
  EXPECT_THAT(messagesOf(s, "dates.corrected"),
              ::testing::ElementsAre(u"Loftdesk corrected 2 dates that showed a different day on this computer than "
                                     u"the day that was entered. A backup was made first."_s));
  EXPECT_THAT(messagesOf(s, "dates.now_kept"),
              ::testing::ElementsAre(u"3 transactions were saved with the date left as today in an earlier version. "
                                     u"Loftdesk cannot tell in which time zone, so they show the day of this "
                                     u"computer. Check their dates if you have moved or use computers in different "
                                     u"time zones."_s));

  s.oversizeSyncRecords = {{u"Transaction"_s, u"memo"_s, 7},
                           {u"Transaction"_s, QString(), 99},
                           {u"ScheduledTransaction"_s, u"children"_s, std::nullopt},
                           {u"BudgetLimitHistory"_s, u"login_url"_s, std::nullopt}};
  EXPECT_THAT(messagesOf(s, "sync.record_too_large"),
              ::testing::ElementsAre(
                  u"Too large to sync: Checking, 2024-03-05, $5.00. Its memo is too long; shorten it and the change "
                  u"will sync."_s,
                  u"Too large to sync: transaction. Its text is too long; shorten it and the change will sync."_s,
                  u"Too large to sync: scheduled transaction. Its list of split lines is too long; shorten it and the "
                  u"change will sync."_s,
                  u"Too large to sync: budget limit history. Its login url is too long; shorten it and the change "
                  u"will sync."_s));
}

}  // namespace
}  // namespace pv
