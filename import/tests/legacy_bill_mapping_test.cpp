#include <gmock/gmock.h>

#include <QDate>

#include "import/legacy/legacy_records.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using testing::dec;
using testing::mapped;
using Counts = std::vector<std::pair<QString, qint64>>;

TEST(ScheduleLabel, NamesTheBillByIdNextDateAndComment) {
  const QString sixty(60, u'a');
  const QString emoji = u"\U0001F600"_s;
  const struct {
    std::optional<qint64> id;
    QDate next;
    QString comment;
    QString label;
  } cases[] = {
      {7, QDate(1970, 1, 1), {}, u"Bill 7"_s},
      {std::nullopt, QDate(2024, 1, 31), u"Pay  \"rent\""_s, u"Bill (next 2024-01-31, \"Pay 'rent'\")"_s},
      {3, QDate(2024, 5, 1), u"   "_s, u"Bill 3 (next 2024-05-01)"_s},
      {4, QDate(999, 1, 2), u" \t a \n b "_s, u"Bill 4 (next 0999-01-02, \"a b\")"_s},
      {1, QDate(1970, 1, 1), sixty, u"Bill 1 (\""_s + sixty + u"\")"_s},
      {1, QDate(1970, 1, 1), sixty + u'b', u"Bill 1 (\""_s + sixty + u"…\")"_s},
      {1, QDate(1970, 1, 1), QString(59, u'a') + emoji, u"Bill 1 (\""_s + QString(59, u'a') + emoji + u"\")"_s},
      {1, QDate(1970, 1, 1), emoji.repeated(60) + u'x', u"Bill 1 (\""_s + emoji.repeated(60) + u"…\")"_s},
      {1, QDate(1970, 1, 1), QString(59, u'a') + emoji + emoji, u"Bill 1 (\""_s + QString(59, u'a') + emoji + u"…\")"_s},
  };
  for (const auto& c : cases) {
    LegacyBill bill;
    bill.id = c.id;
    bill.nextDate = c.next;
    bill.comment = c.comment;
    EXPECT_EQ(scheduleLabel(bill), c.label) << c.comment.toStdString();
  }
}

constexpr const char* kBalance = R"j(Balance(\"Cash\")*2)j";

std::string billDocument(const std::string& members) {
  return R"j({"Accounts":[{"ID":1,"Name":"Cash"},{"ID":2,"Name":"Card"}],"Bills":[{"ID":5,"AccountID":1,)j" + members +
         "}]}";
}

TEST(MapLegacyBills, ReadsAmountsFromPlainFormulasAndCarriesCanonicalOnes) {
  const QString balance = u"Balance(\"Cash\")*2"_s;
  const QString calculateLater =
      u"Bill 5: in Brackel the amount is worked out from a formula, which Loftdesk does not calculate yet. It is "
      u"imported as 0.00 and is not posted automatically."_s;
  const QString keeps =
      u"Bill 5: in Brackel the amount is worked out from a formula. Loftdesk keeps the formula and works it out for "
      u"each due date."_s;
  const struct {
    std::string members;
    const char* amount;
    std::optional<const char*> transferAmount;
    QString legacyExpression;
    std::optional<QString> amountFormula;
    std::optional<QString> transferFormula;
    QStringList warnings;
  } cases[] = {
      {R"j("Amount":0,"Expression":"12,50")j", "12.5", {}, u"12,50"_s, {}, {}, {}},
      {R"j("Amount":-75.5)j", "75.5", {}, {}, {}, {}, {}},
      {R"j("Amount":0,"Expression":"100+20")j", "0", {}, u"100+20"_s, {}, {}, {calculateLater}},
      {std::string(R"j("Amount":0,"Expression":")j") + kBalance + "\"", "0", {}, balance, balance, {}, {keeps}},
      {std::string(R"j("Amount":10,"Expression":")j") + kBalance + "\"", "10", {}, {}, {}, {}, {}},
      // Transfers to Card.
      {std::string(R"j("Type":3,"TransferAccountID":2,"Amount":-50,"TransferExpression":")j") + kBalance + "\"", "0", "0",
       {}, u"50"_s, balance, {keeps}},
      {R"j("Type":3,"TransferAccountID":2,"Amount":50,"TransferAmount":0)j", "50", "0", {}, {}, {}, {}},
      {R"j("Type":3,"TransferAccountID":2,"Amount":50)j", "50", "50", {}, {}, {}, {}},
      {R"j("Type":3,"TransferAccountID":2,"Amount":50,"TransferAmount":0,"TransferExpression":"-12.5")j", "50", "12.5",
       {}, {}, {}, {}},
      {std::string(R"j("Type":3,"TransferAccountID":2,"Amount":0,"TransferAmount":-30,"Expression":")j") + kBalance + "\"",
       "0", "0", balance, balance, u"30"_s, {keeps}},
      {std::string(R"j("Type":3,"TransferAccountID":2,"Amount":0,"Expression":")j") + kBalance + "\"", "0", "0", balance,
       balance, {}, {keeps}},
      // A transfer formula with no canonical form drops both.
      {std::string(R"j("Type":3,"TransferAccountID":2,"Amount":0,"TransferExpression":"1+2","Expression":")j") +
           kBalance + "\"",
       "0", "0", balance, {}, {}, {calculateLater}},
      {std::string(R"j("Amount":0,"Expression":")j") + kBalance + R"j(","Splits":[{"Amount":5}])j", "0", {}, balance,
       balance, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    const ImportPlan plan = mapped(billDocument(c.members));
    ASSERT_EQ(plan.bills.size(), 1u);
    const PlanBill& bill = plan.bills[0];
    EXPECT_EQ(bill.amount, dec(c.amount));
    EXPECT_EQ(bill.transferAmount, c.transferAmount ? std::optional(dec(*c.transferAmount)) : std::nullopt);
    EXPECT_EQ(bill.legacyExpression, c.legacyExpression);
    EXPECT_EQ(bill.amountFormula, c.amountFormula);
    EXPECT_EQ(bill.transferAmountFormula, c.transferFormula);
    QStringList warnings = plan.report.warnings();
    if (!c.members.ends_with("}]")) {
      EXPECT_EQ(warnings, c.warnings);
    } else {  // the split warning follows
      ASSERT_FALSE(warnings.isEmpty());
      warnings.removeLast();
      EXPECT_EQ(warnings, c.warnings);
    }
  }
}

// Every warning of the bills, in document order.
constexpr const char* kBills = R"j({
  "Accounts":[{"ID":1,"Name":"Cash"},{"ID":2,"Name":"Card"}],"Payees":[{"ID":31}],"Categories":[{"ID":41}],
  "Tags":[{"ID":4}],
  "Bills":[
    {"ID":1,"AccountID":99,"Comment":"Rent"},
    {"ID":2,"AccountID":1,"NextDate":"2024-05-01","TransactionType":9,"Frequency":99,"TransferAccountID":2,
     "Amount":-20,"PayeeID":31,"CategoryID":41,"Automatic":true,"LeadDays":3,"NumberOfPayments":4,"Comment":"Gym"},
    {"ID":3,"AccountID":1,"Type":3,"Period":2,"TransferAccountID":77},
    {"ID":4,"AccountID":1,"TransactionType":3,"TransferAccountID":1,"Frequency":77},
    {"AccountID":1,"Amount":60,"CategoryID":41,"PayeeID":98,"Comment":"Pay  \"rent\"","NextDate":"2024-01-31",
     "NumberOfPayments":0,"Tags":[{"TagID":4},{"TagID":99}],
     "Splits":[{"Amount":30,"CategoryID":97,"Comment":"half"},{"Amount":20,"TransferAccountID":96}]},
    {"ID":6,"AccountID":1,"Amount":0,"Expression":"Balance(\"Cash\")*2","NumberOfPayments":-1,
     "Splits":[{"Amount":0,"Expression":" 12,5 ","CategoryID":41},
               {"Amount":0,"Expression":" Balance(\"Cash\") ","TransferExpression":"7","TransferAccountID":2}]}
  ]})j";

TEST(MapLegacyBills, WarnsPerBillInDocumentOrderAndStashesUnplaceableBills) {
  const ImportPlan plan = mapped(kBills);
  EXPECT_THAT(plan.report.warnings(),
              ElementsAre(u"Bill 1 (\"Rent\") has unresolved AccountID 99 — stashed"_s,
                          u"Bill 2 (next 2024-05-01, \"Gym\") has unknown Type 9 — treated as withdrawal"_s,
                          u"Bill 2 (next 2024-05-01, \"Gym\") has unknown Frequency 99 — treated as monthly"_s,
                          u"Bill 3 references unresolved TransferAccountID 77 — stashed"_s,
                          u"Bill 4 has unknown Frequency 77 — treated as monthly"_s,
                          u"Bill 4 is self-referential (same source & destination) — stashed"_s,
                          u"Bill (next 2024-01-31, \"Pay 'rent'\"): a split line references unknown CategoryID 97 — "
                          u"left blank"_s,
                          u"Bill (next 2024-01-31, \"Pay 'rent'\"): a split line references unknown "
                          u"TransferAccountID 96 — left blank"_s,
                          u"Bill (next 2024-01-31, \"Pay 'rent'\"): In Brackel this bill has split lines that "
                          u"Loftdesk keeps but cannot post as they are (the lines do not add up to the amount). It "
                          u"stays due, and nothing is posted for it."_s,
                          u"Bill 6: In Brackel this bill has split lines that Loftdesk keeps but cannot post as they "
                          u"are (a line has a formula). It stays due, and nothing is posted for it."_s));
  EXPECT_EQ(plan.report.stashedCounts().entries(), (Counts{{u"bills"_s, 3}}));
  EXPECT_EQ(plan.report.importedCounts().entries(),
            (Counts{{u"tags"_s, 1}, {u"accounts"_s, 2}, {u"payees"_s, 1}, {u"categories"_s, 1},
                    {u"scheduledTransactions"_s, 3}}));

  ASSERT_EQ(plan.bills.size(), 3u);
  const PlanBill& gym = plan.bills[0];
  EXPECT_EQ(gym.accountLegacyId, 1);
  EXPECT_EQ(gym.type, 2);
  EXPECT_EQ(gym.frequency, 4);
  EXPECT_EQ(gym.transferAccountLegacyId, std::nullopt);
  EXPECT_EQ(gym.transferAmount, std::nullopt);
  EXPECT_EQ(gym.amount, dec("20"));
  EXPECT_EQ(gym.payeeLegacyId, 31);
  EXPECT_EQ(gym.categoryLegacyId, 41);
  EXPECT_EQ(gym.nextDate, QDate(2024, 5, 1));
  EXPECT_TRUE(gym.automatic);
  EXPECT_EQ(gym.leadDays, 3);
  EXPECT_EQ(gym.paymentsLeft, 4);
  EXPECT_EQ(gym.comment, u"Gym"_s);

  const PlanBill& rent = plan.bills[1];
  EXPECT_EQ(rent.categoryLegacyId, std::nullopt);
  EXPECT_EQ(rent.payeeLegacyId, std::nullopt);
  EXPECT_EQ(rent.paymentsLeft, std::nullopt);
  EXPECT_THAT(rent.tagLegacyIds, ElementsAre(4, 99));  // as read
  ASSERT_EQ(rent.splits.size(), 2u);
  EXPECT_EQ(rent.splits[0].amount, dec("30"));
  EXPECT_EQ(rent.splits[0].categoryLegacyId, std::nullopt);
  EXPECT_EQ(rent.splits[0].comment, u"half"_s);
  EXPECT_EQ(rent.splits[1].transferAccountLegacyId, std::nullopt);

  const PlanBill& formula = plan.bills[2];
  EXPECT_EQ(formula.paymentsLeft, std::nullopt);
  EXPECT_EQ(formula.amountFormula, u"Balance(\"Cash\")*2"_s);
  ASSERT_EQ(formula.splits.size(), 2u);
  EXPECT_EQ(formula.splits[0].amount, dec("12.5"));
  EXPECT_EQ(formula.splits[0].categoryLegacyId, 41);
  EXPECT_TRUE(formula.splits[0].amountFormula.isEmpty());
  EXPECT_EQ(formula.splits[1].amount, Decimal());
  EXPECT_EQ(formula.splits[1].amountFormula, u"Balance(\"Cash\")"_s);
  EXPECT_TRUE(formula.splits[1].transferAmountFormula.isEmpty());  // a plain number
  EXPECT_EQ(formula.splits[1].transferAccountLegacyId, 2);
}

}  // namespace
}  // namespace pv
