#include <gtest/gtest.h>

#include <QDate>

#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "ledger/register/register_landing_plan.h"

namespace pv {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

LedgerTransaction tx(qint64 id, qint64 account, QDate date, const char* amount) {
  LedgerTransaction row;
  row.id = id;
  row.accountId = account;
  row.date = date;
  row.type = 1;
  row.amount = dec(amount);
  return row;
}

TEST(RegisterLandingTest, LandsInTheAccountThatIsInScope) {
  LedgerTransaction transfer = tx(1, 3, QDate(2024, 1, 1), "5");
  transfer.transferAccountId = 2;
  EXPECT_EQ(landingAccountId(transfer, {1, 2}), 2);
  EXPECT_EQ(landingAccountId(transfer, {3}), 3);
  EXPECT_EQ(landingAccountId(tx(2, 1, QDate(2024, 1, 1), "5"), {2}), 1);
}

RegisterRow row() {
  RegisterRow r;
  r.id = 7;
  r.date = QDate(2024, 3, 5);
  r.state = TransactionState::cleared;
  r.payeeId = 1;
  r.splitCategoryIds = {1, 2};
  r.tagIds = {9};
  r.payee = QStringLiteral("Corner Shop");
  r.category = QStringLiteral("Split");
  r.splitTooltip = QStringLiteral("Groceries   $10.00\nGarden   $2.50");
  r.withdrawal = dec("12.5");
  return r;
}

TEST(RegisterLandingTest, KeepsTheFiltersTheRowPassesAndAddsTheText) {
  const QDate day(2024, 3, 5);
  struct Case {
    const char* name;
    RegisterQuery current;
    QString text;
    RegisterQuery expected;
  };
  RegisterQuery keptAll;
  keptAll.dateRange = DateRange(QDate(2024, 1, 1), QDate(2024, 12, 31));
  keptAll.categoryIds = {2};
  keptAll.payeeIds = {1};
  keptAll.tagIds = {9};
  keptAll.amount = AmountRange{dec("10"), std::nullopt};
  keptAll.states = {TransactionState::cleared};
  keptAll.type = TypeFilter::withdrawals;
  keptAll.unreconciledOnly = true;
  keptAll.text = QStringLiteral("old text");
  RegisterQuery keptAllWithText = keptAll;
  keptAllWithText.text = QStringLiteral("Corner");

  RegisterQuery dropped;
  dropped.dateRange = DateRange(QDate(2025, 1, 1), QDate(2025, 12, 31));
  dropped.categoryIds = {5};
  dropped.payeeIds = {2};
  dropped.tagIds = {3};
  dropped.amount = AmountRange{std::nullopt, dec("12.49")};
  dropped.states = {TransactionState::reconciled};
  dropped.type = TypeFilter::deposits;
  RegisterQuery onlyText;
  onlyText.text = QStringLiteral("12.50");

  RegisterQuery payee;
  payee.payeeIds = {1};
  RegisterQuery splitText = payee;  // the split summary names the category
  splitText.text = QStringLiteral("garden");
  RegisterQuery oneDay = payee;
  oneDay.dateRange = DateRange(day, day);
  RegisterQuery rangeAndPayee = payee;
  rangeAndPayee.dateRange = DateRange(QDate(2024, 1, 1), QDate(2024, 12, 31));

  const std::vector<Case> cases{
      {"every filter kept", keptAll, QStringLiteral("Corner"), keptAllWithText},
      {"every filter dropped", dropped, QStringLiteral("12.50"), onlyText},
      {"text of a split line", payee, QStringLiteral("garden"), splitText},
      {"text the row lacks", payee, QStringLiteral("hardware"), oneDay},
      {"a kept range gives way to the day", rangeAndPayee, QStringLiteral("hardware"), oneDay},
  };
  for (const Case& c : cases) {
    const RegisterLandingPlan plan = planRegisterLanding(c.current, false, c.text, row());
    EXPECT_EQ(plan.query, c.expected) << c.name;
    EXPECT_FALSE(plan.turnOffHideReconciled) << c.name;
    const auto alone = std::make_shared<const std::vector<RegisterRow>>(1, row());
    EXPECT_EQ(applyRegisterQuery(alone, plan.query, {}).count, 1) << c.name;
  }
}

TEST(RegisterLandingTest, HideReconciledIsTurnedOffOnlyForAReconciledRowThatWouldBeHidden) {
  for (const auto& [hide, state, off] : std::vector<std::tuple<bool, TransactionState, bool>>{
           {true, TransactionState::reconciled, true},
           {true, TransactionState::cleared, false},
           {false, TransactionState::reconciled, false}}) {
    RegisterRow r = row();
    r.state = state;
    EXPECT_EQ(planRegisterLanding({}, hide, QString(), r).turnOffHideReconciled, off);
  }
}

TEST(RegisterLandingTest, TheRowIsTheRegistersLineOfEitherSide) {
  LedgerNames names;
  names.accounts = {{1, QStringLiteral("Checking")}, {2, QStringLiteral("Savings")}};
  names.categories = {{4, QStringLiteral("Garden")}};
  names.splitLines[5] = {LedgerSplit{.id = 1, .transactionId = 5, .categoryId = 4, .amount = dec("-3")}};
  names.splitCategoryIds[5] = {4};
  names.tagIds[5] = {8, 6};
  names.tagNames = {{6, QStringLiteral("home")}};
  LedgerTransaction transfer = tx(5, 1, QDate(2024, 3, 5), "-20");
  transfer.type = 3;
  transfer.transferAccountId = 2;
  transfer.transferAmount = dec("19");
  transfer.transferState = 2;
  const auto format = [](const Decimal& amount) { return amount.toString(); };
  const RegisterRow out = registerRowOf(transfer, 1, names, format);
  EXPECT_EQ(out.payee, QStringLiteral("Transfer to Savings"));
  EXPECT_EQ(out.withdrawal, dec("20"));
  EXPECT_EQ(out.category, QStringLiteral("Split"));
  EXPECT_EQ(out.splitTooltip, QStringLiteral("Garden   -3"));
  EXPECT_EQ(out.tagsText, QStringLiteral("?, home"));
  const RegisterRow in = registerRowOf(transfer, 2, names, format);
  EXPECT_EQ(in.payee, QStringLiteral("Transfer from Checking"));
  EXPECT_EQ(in.deposit, dec("19"));
  EXPECT_EQ(in.state, TransactionState::reconciled);
}

}  // namespace
}  // namespace pv
