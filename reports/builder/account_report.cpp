#include "reports/builder/account_report.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/balances/account_balances.h"
#include "reports/builder/report_forms.h"
#include "reports/builder/subtotal_grid.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/filtering/name_lookup.h"

namespace pv {
namespace {

const QString kConverted = QStringLiteral(" (converted)");

// The balances read every transaction given in place, in the list they lie
// in. Where only some of its rows were given (those of the accounts in
// scope), the others touch no account of the report; of the split lines,
// only those that move money into an account count, and only under a
// transaction given.
AccountBalances balancesOf(const std::vector<Account>& accounts, const ReportStyle& style,
                           const FilteredReportView& view) {
  const AccountBalanceInputs inputs{.baseCurrencyId = view.baseCurrencyId(),
                                    .noCurrencyId = view.usdCurrencyId(),
                                    .rates = view.rates(),
                                    .sameCurrency = &view.sameCurrency()};
  const RowsView<LedgerTransaction> list = view.enclosingTransactions();
  const TransactionRows given = view.allTransactions();
  if (list.size() == given.size()) return accountBalances(accounts, list, style.holdingsValues, view.splits(), inputs);
  std::unordered_set<qint64> movingIn;
  for (const LedgerSplit& line : view.splits()) {
    if (line.transferAccountId) movingIn.insert(line.transactionId);
  }
  std::unordered_set<qint64> givenParents;
  if (!movingIn.empty()) {
    for (const LedgerTransaction& t : given) {
      if (movingIn.contains(t.id)) givenParents.insert(t.id);
    }
  }
  std::vector<LedgerSplit> lines;
  for (const LedgerSplit& line : view.splits()) {
    if (line.transferAccountId && givenParents.contains(line.transactionId)) lines.push_back(line);
  }
  return accountBalances(accounts, list, style.holdingsValues, lines, inputs);
}

}  // namespace

ReportData accountReport(const ReportStyle& style, const FilteredReportView& view) {
  const std::vector<Account>& accounts = view.reportAccounts();
  const AccountBalances balances = balancesOf(accounts, style, view);

  std::unordered_map<qint64, const Account*> accountById;
  for (const Account& account : accounts) accountById.emplace(account.id, &account);
  const auto accountOf = [&accountById](qint64 id) -> const Account* {
    const auto found = accountById.find(id);
    return found == accountById.end() ? nullptr : found->second;
  };

  ReportData data;
  data.title = QStringLiteral("Account balances");
  ReportGrid& grid = data.grid;
  grid.headers = {QStringLiteral("Account"), QStringLiteral("Group"), QStringLiteral("Bank"),
                  QStringLiteral("Balance")};
  grid.numeric = {false, false, false, true};

  const auto rowCells = [&](const AccountBalanceRow& row) {
    const Account* account = accountOf(row.accountId);
    return QStringList{row.name, internal::nameIn(view.accountGroupNames(), account ? account->groupId : std::nullopt),
                       internal::nameIn(view.bankNames(), account ? account->bankId : std::nullopt),
                       money(styleOfCurrency(style, row.currencyId), row.balance)};
  };
  const bool hideZero = view.criteria().hideZeroRows;
  const auto isShown = [hideZero](const AccountBalanceRow& row) { return !hideZero || !row.balance.isZero(); };

  if (ReportSubtotalsChoice::subtotalsOn(view.criteria(), ReportKind::account)) {
    BaseConverter converter = view.converter();
    const auto groupOf = [&](const AccountBalanceRow& row) {
      const Account* account = accountOf(row.accountId);
      const QString name = internal::nameIn(view.accountGroupNames(), account ? account->groupId : std::nullopt);
      // Every account without a named group is a group of its own.
      return name.isEmpty() ? QChar(u'\0') + QString::number(row.accountId) : name;
    };
    const auto compareGroups = [](const QString& a, const auto&, const QString& b, const auto&) {
      const bool loneA = a.startsWith(QChar(u'\0'));
      const bool loneB = b.startsWith(QChar(u'\0'));
      if (loneA || loneB) return loneA == loneB ? 0 : loneA ? -1 : 1;
      return compareNames(a, b);
    };
    const auto compareRows = [](const AccountBalanceRow& a, const AccountBalanceRow& b) {
      return compareNames(a.name, b.name);
    };
    const auto subtotalCells = [&](std::span<const AccountBalanceRow> rows) {
      std::set<std::optional<qint64>> currencies;
      for (const AccountBalanceRow& row : rows) currencies.insert(row.currencyId);
      Decimal sum;
      QString text;
      if (currencies.size() == 1) {
        for (const AccountBalanceRow& row : rows) sum += row.balance;
        text = money(styleOfCurrency(style, *currencies.begin()), sum);
      } else {
        for (const AccountBalanceRow& row : rows) sum += converter.toBase(row.balance, row.accountId);
        text = money(style.baseStyle, sum) + kConverted;
      }
      return QStringList{QStringLiteral("Subtotal"), QString(), QString(), text};
    };
    const auto lines =
        withSubtotals(std::span<const AccountBalanceRow>(balances.rows), groupOf, compareGroups, compareRows, isShown);
    appendSubtotalLines(grid, std::span<const SubtotalLine<AccountBalanceRow>>(lines), rowCells, subtotalCells);
  } else {
    for (const AccountBalanceRow& row : balances.rows) {
      if (isShown(row)) grid.rows.push_back(rowCells(row));
    }
  }

  std::optional<std::optional<qint64>> reportCurrency;
  if (balances.totalsByCurrency.size() == 1) reportCurrency = balances.totalsByCurrency.front().first;
  // Accounts without any currency count as the base.
  const bool otherThanBase =
      reportCurrency && reportCurrency->has_value() && *reportCurrency != balances.baseCurrencyId;
  QString total;
  if (balances.mixedCurrency() || (balances.baseTotal && otherThanBase)) {
    total = balances.baseTotal ? money(style.baseStyle, *balances.baseTotal) + kConverted
                               : QStringLiteral("Mixed currencies");
  } else {
    const std::optional<qint64> currency =
        accounts.empty() ? view.baseCurrencyId() : reportCurrency.value_or(std::nullopt);
    total = money(styleOfCurrency(style, currency), balances.grandTotal().value_or(Decimal()));
  }
  grid.totals = QStringList{QStringLiteral("Total"), QString(), QString(), total};
  data.fallbackCodes = fallbackCodes(balances.fallbackCurrencies, style.currencyCodes);
  return data;
}

}  // namespace pv
