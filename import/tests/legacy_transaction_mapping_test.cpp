#include <gmock/gmock.h>

#include <QDate>

#include "import/legacy/legacy_records.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::dec;
using testing::mapped;
using Counts = std::vector<std::pair<QString, qint64>>;

std::vector<Decimal> decs(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* text : texts) out.push_back(dec(text));
  return out;
}

std::string splitDocument(const char* amount, const std::vector<Decimal>& lines) {
  std::string splits;
  for (const Decimal& line : lines) splits += (splits.empty() ? "" : ",") + ("{\"Amount\":" + line.toStdString() + "}");
  return std::string(R"j({"Accounts":[{"ID":1}],"Transactions":[{"ID":1,"AccountID":1,"Amount":)j") + amount +
         ",\"Splits\":[" + splits + "]}]}";
}

TEST(LegacySplitLineAmounts, LinesThatAddUpFollowTheTotalOthersAreAbsolute) {
  const struct {
    const char* total;
    std::vector<Decimal> lines;
    std::vector<Decimal> amounts;
    bool warned;
  } cases[] = {
      {"-100", decs({"-60", "-40"}), decs({"60", "40"}), false},
      {"-100", decs({"-120", "20"}), decs({"120", "-20"}), false},
      {"-100", decs({"60", "40"}), decs({"60", "40"}), false},
      {"100", decs({"60", "-30"}), decs({"60", "30"}), true},
      {"0", decs({"10", "-10"}), decs({"10", "-10"}), false},
      {"0.1", decs({"0.05", "0.05"}), decs({"0.05", "0.05"}), false},
      {"-0.30", decs({"-0.1", "-0.2"}), decs({"0.1", "0.2"}), false},  // exact, where doubles are not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " with " + std::to_string(c.lines.size()) + " lines " + c.lines[0].toStdString());
    EXPECT_EQ(legacySplitLineAmounts(dec(c.total), c.lines), c.amounts);
    const ImportPlan plan = mapped(splitDocument(c.total, c.lines));
    ASSERT_EQ(plan.transactions.size(), 1u);
    std::vector<Decimal> planned;
    for (const PlanSplit& line : plan.transactions[0].splits) planned.push_back(line.amount);
    EXPECT_EQ(planned, c.amounts);
    EXPECT_EQ(plan.transactions[0].amount, dec(c.total).abs());
    EXPECT_EQ(plan.report.hasWarnings(), c.warned);
  }
}

// Every warning of the transactions, and the investment transaction in
// another currency that the front warning counts.
constexpr const char* kTransactions = R"j({
  "Currencies":[{"ID":3,"Name":"Euro (EUR)"}],
  "Accounts":[{"ID":0,"Name":"Zero"},{"ID":1,"Name":"Cash"},{"ID":2,"Name":"Card"}],
  "Payees":[{"ID":31}],"Categories":[{"ID":41}],"Tags":[{"ID":4}],
  "Investments":[{"ID":61,"Name":"Fund","CurrencyID":3}],
  "Transactions":[
    {"ID":13,"AccountID":1,"Type":1,"Amount":-5,"TransferAccountID":2,"TransferAmount":5,"TransferStatus":1},
    {"ID":9,"AccountID":1,"ExtType":1},
    {"ID":8,"AccountID":1,"ExtType":1,"InvestmentTransaction":{"InvestmentID":99}},
    {"ID":7,"AccountID":1,"ExtType":1,"Amount":5,"PayeeID":98,"InvestmentTransaction":{"Type":42,"InvestmentID":61}},
    {"ID":6,"AccountID":1,"ExtType":1,"Date":"2024-02-01","PayeeID":98,"CategoryID":98,
     "InvestmentTransaction":{"Type":1,"InvestmentID":61,"Count":2,"Price":10.5,"Commission":1}},
    {"ID":5,"AccountID":1,"ExtType":1,"InvestmentTransaction":{"Type":5,"InvestmentID":61,"Count":3}},
    {"ID":1,"AccountID":55},
    {"ID":2,"UID":"t2","AccountID":1,"Date":"2024-01-31","Type":7,"Status":9,"TransferAccountID":2,"PayeeID":99,
     "CategoryID":98,"Amount":-12.5,"Number":"101","TransferNumber":"102","Comment":"odd","Tags":[{"TagID":4},{"TagID":99},{"TagID":4}]},
    {"ID":3,"AccountID":1,"Type":3,"Status":8,"TransferAccountID":1},
    {"ID":4,"AccountID":1,"Type":3,"TransferAccountID":77},
    {"ID":10,"AccountID":1,"Type":3,"TransferAccountID":2,"Amount":-40,"TransferStatus":9,"PayeeID":31,"CategoryID":41},
    {"ID":11,"AccountID":2,"Type":3,"Status":2,"TransferAccountID":1,"Amount":10,"TransferAmount":0},
    {"ID":12,"AccountID":1,"Type":1,"CategoryID":41,"Amount":100,
     "Splits":[{"CategoryID":97,"Amount":60,"Comment":"most"},{"TransferAccountID":96,"Amount":-30},
               {"CategoryID":41,"TransferAccountID":2,"Amount":0}]},
    {"AccountID":0,"Amount":1}
  ],
  "Receipts":[{"File":"a.jpg"},{"File":"b.jpg"}]})j";

TEST(MapLegacyTransactions, WarnsPerTransactionInIdOrderAndCountsWhatIsStashed) {
  const ImportPlan plan = mapped(kTransactions, {u"From the reader"_s});
  EXPECT_THAT(
      plan.report.warnings(),
      ElementsAre(
          u"1 investment transaction(s) are in a currency other than their account's — check them in Check Document."_s,
          u"From the reader"_s, u"Transaction 1 has unresolved AccountID 55 — skipped"_s,
          u"Transaction 2 has unknown Type 7 — treated as withdrawal"_s,
          u"Transaction 2 has unknown Status 9 — treated as uncleared"_s,
          u"Transaction 2 references unknown PayeeID 99 — left blank"_s,
          u"Transaction 2 references unknown CategoryID 98 — left blank"_s,
          u"Transaction 3 has unknown Status 8 — treated as uncleared"_s,
          u"Transfer 3 is self-referential (same source & destination) — dropped"_s,
          u"Transfer 4 references unresolved TransferAccountID 77 — skipped"_s,
          u"Investment transaction 7 has unknown type 42 — stashed"_s,
          u"Investment transaction 8 references unknown InvestmentID 99 — stashed"_s,
          u"Investment transaction 9 has an unresolved account or missing investment data — stashed"_s,
          u"Split in transaction 12 references unknown CategoryID 97 — left blank"_s,
          u"Split in transaction 12 references unknown TransferAccountID 96 — left blank"_s,
          u"Transaction 12 split lines total 90 but the amount is 100 — imported anyway"_s));
  EXPECT_EQ(plan.report.importedCounts().entries(),
            (Counts{{u"currencies"_s, 1}, {u"tags"_s, 1}, {u"accounts"_s, 3}, {u"payees"_s, 1}, {u"categories"_s, 1},
                    {u"investments"_s, 1}, {u"transactions"_s, 6}, {u"splits"_s, 3},
                    {u"investmentTransactions"_s, 2}}));
  EXPECT_EQ(plan.report.stashedCounts().entries(),
            (Counts{{u"transactionsSkipped"_s, 3}, {u"investmentTransactionsSkipped"_s, 3}, {u"receipts"_s, 2}}));
  EXPECT_EQ(plan.report.totalStashed(), 8);
  EXPECT_EQ(plan.report.transactions(), 6);
}

TEST(MapLegacyTransactions, PlansTransfersSplitsAndInvestmentTransactions) {
  const ImportPlan plan = mapped(kTransactions);
  std::vector<qint64> ids;
  for (const PlanTransaction& t : plan.transactions) ids.push_back(t.legacyId);
  EXPECT_THAT(ids, ElementsAre(2, 10, 11, 12, 13, -1));

  const PlanTransaction& odd = plan.transactions[0];
  EXPECT_EQ(odd.accountLegacyId, 1);
  EXPECT_EQ(odd.date, QDate(2024, 1, 31));
  EXPECT_EQ(odd.type, 2);
  EXPECT_EQ(odd.state, 0);
  EXPECT_EQ(odd.payeeLegacyId, std::nullopt);
  EXPECT_EQ(odd.categoryLegacyId, std::nullopt);
  EXPECT_EQ(odd.amount, dec("12.5"));
  EXPECT_EQ(odd.number, u"101"_s);
  EXPECT_EQ(odd.transferNumber, u"102"_s);
  EXPECT_EQ(odd.comment, u"odd"_s);
  EXPECT_EQ(odd.transferAccountLegacyId, std::nullopt);  // a withdrawal has no transfer
  EXPECT_THAT(odd.tagLegacyIds, ElementsAre(4, 4));
  EXPECT_EQ(odd.uid, u"t2"_s);

  const PlanTransaction& out = plan.transactions[1];
  EXPECT_EQ(out.transferAccountLegacyId, 2);
  EXPECT_EQ(out.transferAmount, dec("40"));
  EXPECT_EQ(out.transferState, 0);
  EXPECT_EQ(out.payeeLegacyId, 31);
  EXPECT_EQ(out.categoryLegacyId, 41);

  const PlanTransaction& back = plan.transactions[2];
  EXPECT_EQ(back.state, 2);
  EXPECT_EQ(back.transferAmount, Decimal());
  EXPECT_EQ(back.transferState, std::nullopt);

  const PlanTransaction& split = plan.transactions[3];
  EXPECT_EQ(split.categoryLegacyId, std::nullopt);
  ASSERT_EQ(split.splits.size(), 3u);
  EXPECT_EQ(split.splits[0].categoryLegacyId, std::nullopt);
  EXPECT_EQ(split.splits[0].comment, u"most"_s);
  EXPECT_EQ(split.splits[1].amount, dec("30"));
  EXPECT_EQ(split.splits[1].transferAccountLegacyId, std::nullopt);
  EXPECT_EQ(split.splits[2].categoryLegacyId, 41);
  EXPECT_EQ(split.splits[2].transferAccountLegacyId, 2);
  EXPECT_TRUE(split.splits[2].amountFormula.isEmpty() && split.splits[2].transferAmountFormula.isEmpty());

  const PlanTransaction& deposit = plan.transactions[4];
  EXPECT_EQ(deposit.type, 1);
  EXPECT_EQ(deposit.transferAccountLegacyId, std::nullopt);
  EXPECT_EQ(deposit.transferAmount, std::nullopt);
  EXPECT_EQ(deposit.transferState, std::nullopt);
  EXPECT_EQ(plan.transactions[5].accountLegacyId, 0);

  ASSERT_EQ(plan.investmentTransactions.size(), 2u);
  const PlanInvestmentTransaction& add = plan.investmentTransactions[0];
  EXPECT_EQ(add.type, 5);
  EXPECT_EQ(add.count, dec("3"));
  const PlanInvestmentTransaction& buy = plan.investmentTransactions[1];
  EXPECT_EQ(buy.investmentLegacyId, 61);
  EXPECT_EQ(buy.accountLegacyId, 1);
  EXPECT_EQ(buy.date, QDate(2024, 2, 1));
  EXPECT_EQ(buy.type, 1);
  EXPECT_EQ(buy.price, dec("10.5"));
  EXPECT_EQ(buy.commission, dec("1"));
}

TEST(MapLegacyTransactions, CountsForeignInvestmentTransactionsByCodeAndCash) {
  // The account's currency, or none for "USD"; the investment's; the
  // transaction's type and count; whether it is counted.
  const struct {
    const char* accountCurrency;
    const char* investmentCurrency;
    int type;
    const char* count;
    bool counted;
  } cases[] = {
      {nullptr, "3", 1, "2", true},   {"3", "3", 1, "2", false},  {"4", "3", 1, "2", false},  // " eur " is EUR
      {nullptr, "5", 1, "2", false},  {nullptr, "3", 5, "2", false}, {nullptr, "3", 1, "0", false},
      {"6", "3", 2, "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + (c.accountCurrency ? c.accountCurrency : "USD"));
    const std::string account = c.accountCurrency ? std::string(",\"CurrencyID\":") + c.accountCurrency : "";
    const ImportPlan plan = mapped(std::string(R"j({"Currencies":[{"ID":3,"Name":"Euro (EUR)"},{"ID":4,"Name":" eur "},
      {"ID":5,"Name":"Dollar (USD)"},{"ID":6,"Name":"Pound (GBP)"}],"Accounts":[{"ID":1)j") + account +
                                   R"j(}],"Investments":[{"ID":61,"CurrencyID":)j" + c.investmentCurrency +
                                   R"j(}],"Transactions":[{"ID":1,"AccountID":1,"ExtType":1,"InvestmentTransaction":
      {"InvestmentID":61,"Price":3,"Type":)j" + std::to_string(c.type) + ",\"Count\":" + c.count + "}}]}");
    ASSERT_EQ(plan.investmentTransactions.size(), 1u);
    if (c.counted) {
      EXPECT_THAT(plan.report.warnings(),
                  ElementsAre(u"1 investment transaction(s) are in a currency other than their account's — check "
                              u"them in Check Document."_s));
    } else {
      EXPECT_THAT(plan.report.warnings(), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace pv
