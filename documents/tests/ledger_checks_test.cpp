#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "documents/doctor/document_audit.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const QDateTime kLedgerNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0));
constexpr StoredMoment kLedgerTrashed(1700000000);

Decimal d(const char* text) { return *Decimal::parse(std::string_view(text)); }

// "code severity [repair ids] | message" per finding.
std::vector<std::string> auditLedger(const DocumentSnapshot& s, const QDateTime& now = kLedgerNow,
                                     const NumberMarks& marks = {}) {
  static const char* const severities[] = {"corrupt", "inconsistent", "hygiene"};
  std::vector<std::string> lines;
  for (const AuditFinding& f : auditDocument(s, now, marks).findings) {
    std::string repair;
    if (f.repair) {
      const std::set<qint64>& ids = std::visit([](const auto& a) -> const std::set<qint64>& { return a.ids; }, *f.repair);
      repair = std::holds_alternative<DeleteRows>(*f.repair) ? " delete" : " null";
      for (const qint64 id : ids) repair += " " + std::to_string(id);
    }
    lines.push_back(f.code.toStdString() + " " + severities[static_cast<int>(f.severity)] + repair + " | " +
                    f.message.toStdString());
  }
  return lines;
}

Account account(qint64 id, const char* name, qint64 portfolioId, std::optional<qint64> currencyId) {
  Account a;
  a.id = id;
  a.name = QString::fromLatin1(name);
  a.portfolioId = portfolioId;
  a.currencyId = currencyId;
  return a;
}

Transaction ledgerTransaction(qint64 id, qint64 type, const char* amount, qint64 accountId = 1) {
  Transaction t;
  t.id = id;
  t.accountId = accountId;
  t.type = type;
  t.amount = d(amount);
  return t;
}

TransactionSplit ledgerSplit(qint64 id, qint64 transactionId, const char* amount) {
  TransactionSplit s;
  s.id = id;
  s.transactionId = transactionId;
  s.amount = d(amount);
  return s;
}

Currency currency(qint64 id, const char* code, const char* symbol, qint64 places = 2) {
  Currency c;
  c.id = id;
  c.code = QString::fromUtf8(code);
  c.symbol = QString::fromUtf8(symbol);
  c.decimalPlaces = places;
  return c;
}

// Checking (1) and Savings (2) in portfolio 1, Travel (3) in portfolio 2,
// all in dollars; withdrawal 10 of 50 and deposit 11 of 20 in Checking.
DocumentSnapshot checkedLedger() {
  DocumentSnapshot s;
  s.accounts = {account(1, "Checking", 1, 1), account(2, "Savings", 1, 1), account(3, "Travel", 2, 1)};
  s.currencies = {currency(1, "USD", "$")};
  s.transactions = {ledgerTransaction(10, 2, "50"), ledgerTransaction(11, 1, "20")};
  return s;
}

TEST(LedgerChecks, ASoundLedgerIsClean) {
  DocumentSnapshot s = checkedLedger();
  Transaction transfer = ledgerTransaction(12, 3, "5");
  transfer.transferAccountId = 2;
  transfer.transferAmount = d("5");
  transfer.transferState = 1;
  s.transactions.push_back(transfer);
  s.splits = {ledgerSplit(1, 10, "20"), ledgerSplit(2, 10, "30.00")};
  EXPECT_THAT(auditLedger(s), IsEmpty());
}

TEST(LedgerChecks, ShapesCodesAndAmountsAreReportedWithTheirCounts) {
  struct LedgerChecksCase {
    const char* name;
    std::function<void(DocumentSnapshot&)> change;
    std::vector<std::string> expected;
  };
  const std::string stateRange =
      "state.range corrupt | 1 transaction(s) have a state or type code outside the app's known set (likely a legacy "
      "import artifact) \u2014 open each to confirm and reset it.";
  const std::string stray =
      "transfer.shape.strayFields inconsistent null 10 | 1 non-transfer transaction(s) still carry leftover transfer "
      "fields.";
  const LedgerChecksCase cases[] = {
      {"an unknown type code is no transfer", [](DocumentSnapshot& s) { s.transactions[0].type = 9; }, {stateRange}},
      {"an unknown type code with a transfer account",
       [](DocumentSnapshot& s) {
         s.transactions[0].type = 9;
         s.transactions[0].transferAccountId = 2;
       },
       {stray, stateRange}},
      {"a withdrawal with a transfer amount or state",
       [](DocumentSnapshot& s) {
         s.transactions[0].transferAmount = d("1");
         s.transactions[1].transferState = 2;
       },
       {"transfer.shape.strayFields inconsistent null 10 11 | 2 non-transfer transaction(s) still carry leftover "
        "transfer fields."}},
      {"a transfer without a destination", [](DocumentSnapshot& s) { s.transactions[0].type = 3; },
       {"transfer.shape.missingDestination corrupt | 1 transfer(s) have no destination account \u2014 needs a manual "
        "edit (pick a destination or change the type)."}},
      {"a transfer into its own account",
       [](DocumentSnapshot& s) {
         s.transactions[0].type = 3;
         s.transactions[0].transferAccountId = 1;
       },
       {"transfer.shape.selfTransfer corrupt | 1 transfer(s) have the same source and destination account \u2014 "
        "needs a manual edit."}},
      {"a transfer into another portfolio",
       [](DocumentSnapshot& s) {
         s.transactions[0].type = 3;
         s.transactions[0].transferAccountId = 3;
       },
       {"transfer.portfolio inconsistent | 1 transfer(s) span two different portfolios \u2014 needs a manual "
        "decision on which side moves."}},
      {"a transfer into a gone account is only dangling",
       [](DocumentSnapshot& s) {
         s.transactions[0].type = 3;
         s.transactions[0].transferAccountId = 8;
       },
       {"dangling.account.transferTransactions corrupt | 1 transfer(s) point to a destination account that no "
        "longer exists."}},
      {"split lines against the absolute amount; lines of a gone transaction are not summed",
       [](DocumentSnapshot& s) {
         s.transactions[0].amount = d("-100");
         s.transactions[1].amount = d("100");
         s.splits = {ledgerSplit(1, 10, "40"), ledgerSplit(2, 10, "60"), ledgerSplit(3, 11, "40"),
                     ledgerSplit(4, 11, "59.99"), ledgerSplit(5, 99, "1")};
       },
       {"orphan.splits corrupt delete 5 | 1 split line(s) reference a transaction that no longer exists.",
        "split.sum inconsistent | 1 transaction(s)' split lines don't add up to the transaction amount \u2014 never "
        "auto-adjusted, open each in the transaction dialog to fix."}},
      {"split lines under a transfer",
       [](DocumentSnapshot& s) {
         s.transactions[0].type = 3;
         s.transactions[0].transferAccountId = 2;
         s.splits = {ledgerSplit(1, 10, "20"), ledgerSplit(2, 10, "30")};
       },
       {"split.onTransfer corrupt delete 1 2 | 2 split line(s) belong to a transaction that is now a Transfer \u2014 "
        "they are invisible in the dialog and double-count in the destination account."}},
      {"zero amounts, trashed rows too",
       [](DocumentSnapshot& s) {
         s.transactions[0].amount = d("0.00");
         s.transactions[1].amount = d("0");
         s.transactions[1].deletedAt = kLedgerTrashed;
       },
       {"amount.zero inconsistent | 2 transaction(s) have a $0.00 amount \u2014 current validators block this on "
        "save, so a live $0.00 row predates them; open each to confirm and correct the real amount."}},
      {"state and transfer state outside the known codes",
       [](DocumentSnapshot& s) {
         s.transactions[0].state = 4;
         s.transactions[1].type = 3;
         s.transactions[1].transferAccountId = 2;
         s.transactions[1].transferState = 7;
       },
       {"state.range corrupt | 2 transaction(s) have a state or type code outside the app's known set (likely a "
        "legacy import artifact) \u2014 open each to confirm and reset it."}},
      {"garbled currency codes",
       [](DocumentSnapshot& s) {
         s.currencies = {currency(1, "USD", "$"), currency(2, " EUR", "\u20AC"), currency(3, "gbp", "\u00A3"),
                         currency(4, "X", "x"), currency(5, "ABCDE", "a"), currency(6, "ABCDEF", "b")};
       },
       {"currency.garbled corrupt | 4 currency code(s) don't look like a real ISO code (e.g. a mis-imported legacy "
        "row) \u2014 repairable by re-deriving the code from the currency name."}},
  };
  for (const LedgerChecksCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSnapshot s = checkedLedger();
    c.change(s);
    EXPECT_THAT(auditLedger(s), ElementsAreArray(c.expected));
  }
}

TEST(LedgerChecks, ASchedulePastNinetyDaysIsStale) {
  DocumentSnapshot s = checkedLedger();
  ScheduledTransaction live;
  live.id = 1;
  live.accountId = 1;
  live.amount = d("5");
  live.nextDate = QDate(2026, 3, 1);
  ScheduledTransaction trashed = live;
  trashed.id = 2;
  trashed.deletedAt = kLedgerTrashed;
  s.schedules = {live, trashed};
  const QDateTime boundary = live.nextDate.startOfDay().addSecs(7776000);
  EXPECT_THAT(auditLedger(s, boundary), IsEmpty());
  EXPECT_THAT(auditLedger(s, boundary.addSecs(1)),
              ElementsAre("schedule.stale inconsistent | 1 scheduled transaction(s) are more than 90 days overdue "
                          "\u2014 likely stuck from before R3-5's idempotent-posting fix; open each to post or "
                          "reschedule."));
}

TEST(LedgerChecks, NoticesOfWhatHappenedToTheDocument) {
  DocumentSnapshot s = checkedLedger();
  s.unseenCorrectedSplitIds = {4};
  s.unseenCorrectedSourceIds = {1, 2};
  s.lastDowngrade = 44;
  s.importCopyKept = true;
  EXPECT_THAT(
      auditLedger(s),
      ElementsAre(
          "split.signs_corrected hygiene | Loftdesk corrected the split lines of 1 transaction that Loftdesk 1.0.0 or "
          "1.0.1 imported from Brackel: a negative line had been stored as a positive one, so the lines did not add "
          "up to the amount. Nothing else changed, and a backup was made first.",
          "securities.sources_corrected hygiene | Loftdesk corrected the data source of 2 securities that Loftdesk "
          "1.0.0 or 1.0.1 imported from Brackel: the name Brackel uses (\"Yahoo Finance\", \"Alpha Vantage\" or "
          "\"FinnHub\") is now the matching quote provider. Nothing else changed, and a backup was made first.",
          "doctor.lastDowngrade hygiene | This document was last used with a newer version of Pennyvane. Anything "
          "added with that version's features won't show here until Pennyvane updates again. Nothing was deleted, "
          "and a backup was saved before this version opened it (Settings \u25B8 Document \u25B8 Backups).",
          "import.copyKept inconsistent | This document still holds a copy of the Brackel file it was imported "
          "from. Loftdesk removes that copy when it opens the document, and could not do it here. Backups made "
          "since still hold it. Open the document again, and delete the older backups once the copy is gone."));

  s.unseenCorrectedSplitIds = {4, 5, 6};
  s.unseenCorrectedSourceIds = {1};
  s.lastDowngrade = 43;
  s.importCopyKept = false;
  const std::vector<std::string> lines = auditLedger(s);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("the split lines of 3 transactions that"));
  EXPECT_THAT(lines[1], ::testing::HasSubstr("the data source of 1 security that"));
}

// Checking in dollars holds ACME, priced in euros (2), and its cash legs.
class BookedUnconverted : public ::testing::Test {
 public:
  BookedUnconverted() {
    s = checkedLedger();
    s.currencies = {currency(1, "USD", "$"), currency(2, "EUR", "\u20AC"), currency(3, "GBP", "\u00A3"),
                    currency(4, "usd ", "US$")};
    Investment acme;
    acme.id = 1;
    acme.symbol = u"ACME"_s;
    acme.currencyId = 2;
    s.investments = {acme};
    s.transactions = {ledgerTransaction(20, 1, "120")};
  }

  // A trade of 10 at 12.5 with 5 commission, its cash leg transaction 20.
  InvestmentTransaction trade(qint64 typeCode) {
    InvestmentTransaction t;
    t.id = static_cast<qint64>(s.investmentTransactions.size()) + 1;
    t.investmentId = 1;
    t.accountId = 1;
    t.type = typeCode;
    t.count = d("10");
    t.price = d("12.5");
    t.commission = d("5");
    t.linkedTransactionId = 20;
    return t;
  }

  ExchangeRate rate(qint64 id, qint64 from, qint64 to, const char* value, QDate day = QDate(2026, 1, 1)) {
    ExchangeRate r;
    r.id = id;
    r.fromCurrencyId = from;
    r.toCurrencyId = to;
    r.rate = d(value);
    r.date = day;
    return r;
  }

  DocumentSnapshot s;
};

// The unconverted cash legs alone (the fixture's second dollar row is garbled).
std::vector<std::string> unconverted(const DocumentSnapshot& s, const QDateTime& now = kLedgerNow,
                                     const NumberMarks& marks = {}) {
  std::vector<std::string> lines = auditLedger(s, now, marks);
  std::erase_if(lines, [](const std::string& line) { return !line.starts_with("investment.bookedUnconverted"); });
  return lines;
}

TEST_F(BookedUnconverted, ACashLegInTheSecuritysAmountIsReportedWithTheRateIfAny) {
  const std::string booked = "investment.bookedUnconverted inconsistent | ACME in Checking was booked as 120.00 USD "
                             "without converting from EUR";
  const std::string received = " Open its cash entry in the Register and enter the amount really received.";
  struct LedgerChecksCase {
    const char* name;
    std::function<void(BookedUnconverted&)> change;
    std::string expected;
  };
  const LedgerChecksCase cases[] = {
      {"no rate, directly, inverted or through the default", [](BookedUnconverted&) {},
       booked + ", and no rate is stored." + received},
      {"the newest direct rate",
       [](BookedUnconverted& f) {
         f.s.exchangeRates = {f.rate(1, 2, 1, "1.1"), f.rate(2, 2, 1, "9", QDate(2025, 1, 1))};
       },
       booked + ". At the latest stored rate it would be 132.00 USD." + received},
      {"an inverted rate", [](BookedUnconverted& f) { f.s.exchangeRates = {f.rate(1, 1, 2, "0.8")}; },
       booked + ". At the latest stored rate it would be 150.00 USD." + received},
      {"through the default currency",
       [](BookedUnconverted& f) {
         f.s.defaultCurrencyId = 3;
         f.s.exchangeRates = {f.rate(1, 2, 3, "0.5"), f.rate(2, 3, 1, "2.5")};
       },
       booked + ". At the latest stored rate it would be 150.00 USD." + received},
      {"a rate typed by hand wins over a newer one",
       [](BookedUnconverted& f) {
         f.s.exchangeRates = {f.rate(1, 2, 1, "1.5", QDate(2025, 6, 1)), f.rate(2, 2, 1, "1.1")};
         f.s.manualRateKeys = {manualRateKey(2, 1, QDate(2025, 6, 1))};
       },
       booked + ". At the latest stored rate it would be 180.00 USD." + received},
      {"a rate to the dollar row of the same code counts",
       [](BookedUnconverted& f) { f.s.exchangeRates = {f.rate(1, 2, 4, "1.25")}; },
       booked + ". At the latest stored rate it would be 150.00 USD." + received},
      {"a comment names the cash leg",
       [](BookedUnconverted& f) { f.s.transactions[0].comment = u"Sold ACME"_s; },
       "investment.bookedUnconverted inconsistent | Sold ACME in Checking was booked as 120.00 USD without "
       "converting from EUR, and no rate is stored." + received},
  };
  for (const LedgerChecksCase& c : cases) {
    SCOPED_TRACE(c.name);
    BookedUnconverted& f = *this;
    const DocumentSnapshot before = s;
    s.investmentTransactions = {trade(2)};  // a sale
    c.change(f);
    EXPECT_THAT(unconverted(s), ElementsAre(c.expected));
    s = before;
  }
}

TEST_F(BookedUnconverted, OnlyLiveCompleteTradesInTwoCurrenciesWithTheUnconvertedAmount) {
  struct LedgerChecksCase {
    const char* name;
    std::function<void(BookedUnconverted&)> change;
  };
  const LedgerChecksCase cases[] = {
      {"the amount was converted", [](BookedUnconverted& f) { f.s.transactions[0].amount = d("132"); }},
      {"the trade is trashed", [](BookedUnconverted& f) { f.s.investmentTransactions[0].deletedAt = kLedgerTrashed; }},
      {"no cash leg", [](BookedUnconverted& f) { f.s.investmentTransactions[0].linkedTransactionId.reset(); }},
      {"the cash leg is trashed", [](BookedUnconverted& f) { f.s.transactions[0].deletedAt = kLedgerTrashed; }},
      {"the security is gone", [](BookedUnconverted& f) { f.s.investments.clear(); }},
      {"the account is trashed", [](BookedUnconverted& f) { f.s.accounts[0].deletedAt = kLedgerTrashed; }},
      {"the security is priced in the account's currency under another row",
       [](BookedUnconverted& f) { f.s.investments[0].currencyId = 4; }},
      {"the security has no currency of its own", [](BookedUnconverted& f) { f.s.investments[0].currencyId.reset(); }},
      {"an add moves no cash", [](BookedUnconverted& f) { f.s.investmentTransactions[0].type = 5; }},
  };
  for (const LedgerChecksCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentSnapshot before = s;
    s.investmentTransactions = {trade(2)};
    c.change(*this);
    EXPECT_THAT(unconverted(s), IsEmpty());
    s = before;
  }
}

TEST_F(BookedUnconverted, RoundedAmountsDebitsAndTheDecimalMark) {
  // A buy of 1 at 1229.4949 with 5 commission: 1234.4949 debited, booked rounded.
  InvestmentTransaction buy = trade(1);
  buy.count = d("1");
  buy.price = d("1229.4949");
  s.investmentTransactions = {buy};
  s.transactions = {ledgerTransaction(20, 2, "1234.49")};
  EXPECT_THAT(unconverted(s, kLedgerNow, NumberMarks{u","_s, u"."_s}),
              ElementsAre("investment.bookedUnconverted inconsistent | ACME in Checking was booked as 1234,49 USD "
                          "without converting from EUR, and no rate is stored. Open its cash entry in the Register "
                          "and enter the amount really debited."));
  s.transactions[0].amount = d("1234.5");
  s.investmentTransactions[0].price = d("1229.5");
  EXPECT_THAT(unconverted(s, kLedgerNow, NumberMarks{u","_s, u"."_s}),
              ElementsAre(::testing::HasSubstr("was booked as 1234,50 USD")));
}

}  // namespace
}  // namespace pv
