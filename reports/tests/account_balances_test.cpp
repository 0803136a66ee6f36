#include "reports/balances/account_balances.h"
#include "core/narrow_code.h"

#include <gmock/gmock.h>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/access/register/register_rows.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using testing::dec;

constexpr qint64 kUsd = 1;
constexpr qint64 kEur = 2;
constexpr qint64 kUsdCopy = 3;  // a second row coded "USD"
constexpr qint64 kGbp = 4;
constexpr qint64 kX = 5;

const SameCurrencyIds kSame = {{kUsdCopy, kUsd}};

Account openedAccount(qint64 id, std::optional<qint64> currencyId, const char* opening = "0") {
  Account a;
  a.id = id;
  a.name = QStringLiteral("account %1").arg(id);
  a.currencyId = currencyId;
  a.initialBalance = dec(opening);
  return a;
}

LedgerTransaction tx(qint64 id, qint64 accountId, TransactionType type, const char* amount) {
  LedgerTransaction t;
  t.id = id;
  t.accountId = accountId;
  t.date = testing::day("2024-01-01");
  t.type = narrowCode(code(type));
  t.amount = dec(amount);
  return t;
}

LedgerSplit splitInto(qint64 id, qint64 transactionId, qint64 accountId, const char* amount) {
  LedgerSplit line;
  line.id = id;
  line.transactionId = transactionId;
  line.transferAccountId = accountId;
  line.amount = dec(amount);
  return line;
}

FxRate rate(qint64 from, qint64 to, const char* value) { return FxRate{from, to, dec(value), QDate(2024, 1, 1)}; }

TEST(AccountBalances, ClosingBalancesAgreeWithTheRegisterAndConvertToTheBase) {
  const std::vector<Account> accounts = {openedAccount(1, kUsd, "100"), openedAccount(2, kUsdCopy),
                                         openedAccount(3, kEur),
                                         openedAccount(4, std::nullopt)};  // 4: the no-currency default
  LedgerTransaction transfer = tx(11, 1, TransactionType::transfer, "30");
  transfer.transferAccountId = 3;
  transfer.transferAmount = dec("27");
  const std::vector<LedgerTransaction> transactions = {tx(10, 1, TransactionType::deposit, "10.55"), transfer,
                                                 tx(12, 1, TransactionType::withdrawal, "50"),
                                                 tx(13, 4, TransactionType::withdrawal, "1")};
  // Line 2 belongs to no live transaction; line 3 moves money within account 1.
  const std::vector<LedgerSplit> splits = {splitInto(1, 12, 2, "-20"), splitInto(2, 99, 2, "-20"),
                                                splitInto(3, 12, 1, "-5")};
  const std::vector<FxRate> rates = {rate(kEur, kUsd, "1.5")};

  const AccountBalances b = accountBalances(
      accounts, transactions, {{4, dec("500")}}, splits,
      {.baseCurrencyId = kUsdCopy, .noCurrencyId = kUsd, .rates = rates, .sameCurrency = &kSame});
  ASSERT_EQ(b.rows.size(), 4u);
  EXPECT_EQ(b.rows[0].balance, dec("30.55"));  // 100 + 10.55 - 30 - 50
  EXPECT_EQ(b.rows[1].balance, dec("20"));
  EXPECT_EQ(b.rows[1].currencyId, kUsd);
  EXPECT_EQ(b.rows[2].balance, dec("27"));
  EXPECT_EQ(b.rows[3].balance, dec("499"));
  EXPECT_EQ(b.rows[3].investmentValue, dec("500"));
  // The same closing balances as the registers of the accounts, whatever the lines' states.
  std::vector<LedgerTransaction> stated = transactions;
  stated[0].state = narrowCode(code(TransactionState::reconciled));
  stated[1].transferState = code(TransactionState::cleared);
  const std::map<qint64, Transaction> parents = {{12, transactions[2].widened()}};
  const std::vector<Transaction> intoTwo = incomingSplitTransfers({splits[0]}, parents, 2);
  EXPECT_EQ(
      buildRegister(dec("100"), {stated[0].widened(), stated[1].widened(), stated[2].widened()}, 1).summary.balance,
      b.rows[0].balance);
  EXPECT_EQ(buildRegister(Decimal(), intoTwo, 2).summary.balance, b.rows[1].balance);
  EXPECT_EQ(buildRegister(Decimal(), {stated[1].widened()}, 3).summary.balance, b.rows[2].balance);
  EXPECT_EQ(accountBalances(accounts, stated, {}, splits, {}).rows[0].balance, b.rows[0].balance);
  EXPECT_EQ(b.rows[0].investmentValue, std::nullopt);
  EXPECT_THAT(b.totalsByCurrency, ElementsAre(Pair(kUsd, dec("549.55")), Pair(kEur, dec("27"))));
  EXPECT_EQ(b.baseCurrencyId, kUsd);
  EXPECT_EQ(b.baseTotal, dec("590.05"));
  EXPECT_THAT(b.fallbackCurrencies, IsEmpty());

  const NetWorthSummary converted = netWorthSummary(b, rates, kSame);
  EXPECT_TRUE(converted.converted);
  EXPECT_EQ(converted.total, dec("590.05"));
  EXPECT_EQ(converted.currencyId, kUsd);
  EXPECT_THAT(converted.valueByAccount, ElementsAre(Pair(1, dec("30.55")), Pair(2, dec("20")), Pair(3, dec("40.5")),
                                                    Pair(4, dec("499"))));

  // Without a base: no total, the values unconverted and added as they are.
  const AccountBalances noBase =
      accountBalances(accounts, transactions, {}, splits, {.noCurrencyId = kUsd, .sameCurrency = &kSame});
  EXPECT_EQ(noBase.baseTotal, std::nullopt);
  const NetWorthSummary mixed = netWorthSummary(noBase, {}, kSame);
  EXPECT_FALSE(mixed.converted);
  EXPECT_EQ(mixed.total, std::nullopt);
  EXPECT_EQ(mixed.currencyId, std::nullopt);
  ASSERT_NE(mixed.valueOf(3), nullptr);
  EXPECT_EQ(*mixed.valueOf(3), dec("27"));
  EXPECT_EQ(mixed.assets, dec("77.55"));
  EXPECT_EQ(mixed.liabilities, dec("-1"));
}

TEST(AccountBalances, TheLinesOfEachAccountAreItsOwnTransfersAndIncomingSplits) {
  // A withdrawal of checking with a split line moving 100 into savings; a
  // transfer from savings to a card; a card payment.
  LedgerTransaction withdrawal = tx(1, 10, TransactionType::withdrawal, "-150");
  LedgerTransaction toCard = tx(2, 11, TransactionType::transfer, "-40");
  toCard.transferAccountId = 12;
  toCard.transferAmount = dec("40");
  const std::vector<LedgerTransaction> transactions = {withdrawal, toCard,
                                                       tx(3, 12, TransactionType::withdrawal, "-340")};
  const std::vector<LedgerSplit> splits = {splitInto(1, 1, 11, "-100"), splitInto(2, 1, 13, "-50")};
  const std::vector<Account> accounts = {openedAccount(10, kUsd, "1000"), openedAccount(11, kUsd),
                                         openedAccount(12, kUsd), openedAccount(13, kUsd)};
  const AccountBalances b = accountBalances(accounts, transactions, {}, splits, {.baseCurrencyId = kUsd});
  std::vector<Decimal> balances;
  for (const AccountBalanceRow& row : b.rows) balances.push_back(row.balance);
  EXPECT_THAT(balances, ElementsAre(dec("850"), dec("60"), dec("-300"), dec("50")));
}

TEST(NetWorthSummary, EdgeCasesOfCurrenciesRatesAndSigns) {
  struct Row {
    qint64 id;
    std::optional<qint64> currency;
    const char* balance;
  };
  struct Case {
    const char* name;
    std::vector<Row> accounts;
    std::optional<qint64> base;
    std::vector<FxRate> rates;
    bool converted;
    std::optional<const char*> total;
    std::optional<qint64> currency;
    const char* assets;
    const char* liabilities;
    std::vector<qint64> fallbackCurrencies;
    std::vector<std::pair<qint64, qint64>> fallbackAccounts;
    std::optional<const char*> grandTotal;
  };
  const Case cases[] = {
      {"no accounts", {}, kUsd, {}, false, "0", kUsd, "0", "0", {}, {}, "0"},
      {"all in the base", {{1, kUsd, "10"}, {2, kUsdCopy, "5"}}, kUsd, {}, false, "15", kUsd, "15", "0", {}, {}, "15"},
      {"one foreign currency", {{1, kEur, "10"}}, kUsd, {rate(kEur, kUsd, "1.1")}, true, "11.0", kUsd, "11.0", "0",
       {}, {}, "10"},
      {"the reverse rate, cut", {{1, kX, "1"}}, kUsd, {rate(kUsd, kX, "3")}, true, "0.3333333333", kUsd,
       "0.3333333333", "0", {}, {}, "1"},
      {"no rates at all",
       {{1, kGbp, "10"}, {2, kEur, "20"}, {3, kGbp, "-5"}, {4, kUsd, "1"}},
       kUsd,
       {rate(kEur, kUsd, "0")},
       true,
       "26",
       kUsd,
       "31",
       "-5",
       {kGbp, kEur},
       {{1, kGbp}, {2, kEur}, {3, kGbp}},
       std::nullopt},
      {"no base, two currencies", {{1, kUsd, "10"}, {2, kEur, "20"}}, std::nullopt, {}, false, std::nullopt,
       std::nullopt, "30", "0", {}, {}, std::nullopt},
      {"no base, one currency", {{1, kEur, "20"}}, std::nullopt, {}, false, "20", kEur, "20", "0", {}, {}, "20"},
      {"a loan and a card", {{1, kUsd, "1000"}, {2, kUsd, "-300"}, {3, kUsd, "0"}}, kUsd, {}, false, "700", kUsd,
       "1000", "-300", {}, {}, "700"},
      {"only accounts without a currency", {{1, std::nullopt, "7"}}, kEur, {}, false, "7", kEur, "7", "0", {}, {},
       "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Account> accounts;
    for (const Row& row : c.accounts) accounts.push_back(openedAccount(row.id, row.currency, row.balance));
    const AccountBalances b =
        accountBalances(accounts, {}, {}, {}, {.baseCurrencyId = c.base, .rates = c.rates, .sameCurrency = &kSame});
    EXPECT_EQ(b.grandTotal(), c.grandTotal ? std::optional<Decimal>(dec(*c.grandTotal)) : std::nullopt);
    EXPECT_EQ(b.mixedCurrency(), !c.grandTotal.has_value());
    EXPECT_EQ(b.fallbackCurrencies, c.fallbackCurrencies);
    const NetWorthSummary s = netWorthSummary(b, c.rates, kSame);
    EXPECT_EQ(s.converted, c.converted);
    EXPECT_EQ(s.total, c.total ? std::optional<Decimal>(dec(*c.total)) : std::nullopt);
    EXPECT_EQ(s.currencyId, c.currency);
    EXPECT_EQ(s.assets, dec(c.assets));
    EXPECT_EQ(s.liabilities, dec(c.liabilities));
    EXPECT_EQ(s.fallbackCurrencies, c.fallbackCurrencies);
    EXPECT_EQ(s.fallbackAccounts, c.fallbackAccounts);
    EXPECT_EQ(s.valueByAccount.size(), c.accounts.size());
  }
}

TEST(NetWorthSummary, HoldingsAddToTheBalanceAndKeepTheirShare) {
  const std::vector<Account> accounts = {openedAccount(1, kEur, "50"), openedAccount(2, kEur, "10")};
  const std::vector<FxRate> rates = {rate(kEur, kUsd, "2")};
  const AccountBalances b = accountBalances(accounts, {}, {{1, dec("950")}, {3, dec("7")}}, {},
                                            {.baseCurrencyId = kUsd, .rates = rates});
  EXPECT_EQ(b.rows[0].balance, dec("1000"));
  EXPECT_EQ(b.rows[0].investmentValue, dec("950"));
  EXPECT_EQ(b.rows[1].investmentValue, std::nullopt);
  const NetWorthSummary s = netWorthSummary(b, rates, {});
  EXPECT_EQ(s.total, dec("2020"));
  EXPECT_EQ(*s.valueOf(1), dec("2000"));
  EXPECT_EQ(s.valueOf(3), nullptr);
  EXPECT_EQ(s.fallbackCurrencyOf(1), std::nullopt);
}

}  // namespace
}  // namespace pv
