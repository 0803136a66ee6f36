// The fixture ledger of the report builder tests (data/ledger.json): its
// value rows, the view inputs and the display settings made from it, and
// the comparison of a written grid with its checked-in reference. When
// PV_GOLDEN_OUT names a folder, every written grid is also saved there.
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/budget_engine.h"
#include "core/narrow_code.h"
#include "core/decimal.h"
#include "core/enums.h"
#include "core/json_text.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/builder/report_style.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/grid/report_grid.h"
#include "reports/performance/performance_report.h"

namespace pv::reports_testing {

[[nodiscard]] inline QString testData(const QString& name) {
  return QDir(qEnvironmentVariable("PV_TEST_DATA_DIR")).filePath(name);
}

// The reference's bytes; a missing one fails the test.
[[nodiscard]] inline std::string reference(const QString& name) {
  QFile file(testData(name));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no reference " << name.toStdString();
    return {};
  }
  return file.readAll().toStdString();
}

inline void expectMatchesReference(const QString& written, const QString& name) {
  const QByteArray bytes = written.toUtf8();
  if (const QString out = qEnvironmentVariable("PV_GOLDEN_OUT"); !out.isEmpty()) {
    QFile file(QDir(out).filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }
  EXPECT_EQ(bytes.toStdString(), reference(name)) << "grid differs from " << name.toStdString();
}

// Custom dates from `first` to `last`, every other field at its default.
[[nodiscard]] inline ReportFilterCriteria periodCriteria(QDate first, QDate last) {
  return ReportFilterCriteria{.period = Period(PeriodType::customDates, first, last)};
}

// December to March of the fixture ledger.
[[nodiscard]] inline ReportFilterCriteria winterCriteria() {
  return periodCriteria(QDate(2025, 12, 1), QDate(2026, 3, 31));
}

// The cells of one column, top to bottom.
[[nodiscard]] inline QStringList gridColumn(const ReportGrid& grid, int at) {
  QStringList cells;
  for (const QStringList& row : grid.rows) cells.push_back(row.value(at));
  return cells;
}

struct FixtureLedger {
  QDate today;
  std::optional<qint64> baseCurrencyId;
  std::optional<qint64> usdCurrencyId;
  std::map<qint64, QString> currencyCodes;
  std::map<qint64, MoneyStyle> currencyStyles;
  std::vector<FxRate> rates;
  NameTable groupNames, bankNames, accountNames, categoryNames, payeeNames;
  std::vector<Account> accounts;
  std::vector<BudgetCategory> budgetCategories;
  std::vector<BudgetMonthRecord> budgetMonths;
  std::vector<LedgerTransaction> transactions;
  std::vector<LedgerSplit> splits;
  std::vector<Investment> investments;
  std::map<qint64, Decimal> latestPrices;
  std::vector<InvestmentTransaction> trades;

  [[nodiscard]] FilteredReportViewInputs inputs(const ReportFilterCriteria& criteria) const {
    FilteredReportViewInputs in;
    in.accountGroupNames = groupNames;
    in.accountNames = accountNames;
    in.accounts = std::make_shared<const std::vector<Account>>(accounts);
    in.bankNames = bankNames;
    in.baseCurrencyId = baseCurrencyId;
    in.categoryNames = categoryNames;
    in.criteria = makeCriteria(criteria);
    in.payeeNames = payeeNames;
    in.rates = rates;
    in.splits = std::make_shared<const std::vector<LedgerSplit>>(splits);
    in.today = today;
    in.transactions = std::make_shared<const std::vector<LedgerTransaction>>(transactions);
    in.usdCurrencyId = usdCurrencyId;
    return in;
  }
  [[nodiscard]] FilteredReportView view(const ReportFilterCriteria& criteria) const {
    return FilteredReportView::build(inputs(criteria));
  }

  // The budgets of the categories over the range.
  [[nodiscard]] std::vector<CategoryBudget> budgets(const DateRange& range) const {
    return categoryBudgets(budgetCategories, range, budgetMonths);
  }

  // The performance report the reports page would hand over for the view.
  [[nodiscard]] PerformanceReport performance(const FilteredReportView& view) const {
    std::map<qint64, std::optional<qint64>> accountCurrencies;
    for (const Account& a : accounts) accountCurrencies.emplace(a.id, a.currencyId ? a.currencyId : usdCurrencyId);
    std::vector<qint64> ids;
    for (const Account& a : view.reportAccounts()) ids.push_back(a.id);
    const bool dated = view.criteria().useDateFilter && view.criteria().period.type() != PeriodType::allDates;
    BaseConverter converter = view.converter();
    return performanceReport(accountCurrencies, ids, converter, latestPrices, investments,
                             dated ? std::optional<DateRange>(view.range()) : std::nullopt, trades);
  }

  // Month-first dates, every currency's own style, "$" for the rest.
  [[nodiscard]] ReportStyle style() const {
    ReportStyle s;
    s.currencyCodes = currencyCodes;
    for (const auto& [id, money] : currencyStyles) s.currencyStyles.emplace(id, money);
    for (const Account& a : accounts) {
      if (a.currencyId && currencyStyles.contains(*a.currencyId))
        s.accountStyles.emplace(a.id, currencyStyles.at(*a.currencyId));
    }
    if (baseCurrencyId && currencyStyles.contains(*baseCurrencyId)) s.baseStyle = currencyStyles.at(*baseCurrencyId);
    s.fallbackStyle = MoneyStyle{.symbol = QStringLiteral("$")};
    s.transferToLabel = [](const QString& name) { return QStringLiteral("Transfer to ") + name; };
    s.transferFromLabel = [](const QString& name) { return QStringLiteral("Transfer from ") + name; };
    return s;
  }
};

namespace fixture_detail {

using Json = nlohmann::json;

inline QString text(const Json& j, const char* key) { return QString::fromStdString(j.at(key).get<std::string>()); }
inline Decimal amount(const Json& j, const char* key) {
  return j.contains(key) ? *Decimal::parse(j.at(key).get<std::string>()) : Decimal();
}
inline QDate day(const Json& j, const char* key) { return QDate::fromString(text(j, key), Qt::ISODate); }
inline std::optional<qint64> id(const Json& j, const char* key) {
  return j.contains(key) ? std::optional<qint64>(j.at(key).get<qint64>()) : std::nullopt;
}
template <class E>
int codeNamed(const std::string& name) {
  for (const auto& v : codedValues<E>()) {
    if (v.name == name) return v.code;
  }
  ADD_FAILURE() << "no value named " << name;
  return 0;
}
inline NameTable names(const Json& list) {
  NameTable out;
  for (const Json& j : list) out.emplace(j.at("id").get<qint64>(), text(j, "name"));
  return out;
}

}  // namespace fixture_detail

[[nodiscard]] inline FixtureLedger loadFixtureLedger(const QString& name = QStringLiteral("ledger.json")) {
  using namespace fixture_detail;
  QFile file(testData(name));
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "no fixture " << name.toStdString();
  const Json root = parseJsonOrThrow(file.readAll().toStdString());
  FixtureLedger l;
  l.today = day(root, "today");
  l.baseCurrencyId = id(root, "baseCurrencyId");
  l.usdCurrencyId = id(root, "usdCurrencyId");
  for (const Json& c : root.at("currencies")) {
    const qint64 cid = c.at("id").get<qint64>();
    l.currencyCodes.emplace(cid, text(c, "code"));
    l.currencyStyles.emplace(cid, MoneyStyle{.symbol = text(c, "symbol"), .decimalPlaces = c.at("places").get<int>()});
  }
  for (const Json& r : root.at("rates")) {
    l.rates.push_back({r.at("from").get<qint64>(), r.at("to").get<qint64>(), amount(r, "rate"), l.today});
  }
  l.groupNames = names(root.at("groups"));
  l.bankNames = names(root.at("banks"));
  l.categoryNames = names(root.at("categories"));
  l.payeeNames = names(root.at("payees"));
  for (const Json& a : root.at("accounts")) {
    Account& account = l.accounts.emplace_back();
    account.id = a.at("id").get<qint64>();
    account.name = text(a, "name");
    account.currencyId = id(a, "currency");
    account.groupId = id(a, "group");
    account.bankId = id(a, "bank");
    account.initialBalance = amount(a, "initial");
    account.isClosed = a.contains("closed") && a.at("closed").get<bool>();
    l.accountNames.emplace(account.id, account.name);
  }
  for (const Json& c : root.at("categories")) {
    l.budgetCategories.push_back(
        {c.at("id").get<qint64>(), text(c, "name"), amount(c, "limit"), BudgetPeriod::oneMonth});
  }
  for (const Json& m : root.at("budgetMonths")) {
    l.budgetMonths.push_back({m.at("category").get<qint64>(), day(m, "month"), amount(m, "amount")});
  }
  for (const Json& t : root.at("transactions")) {
    LedgerTransaction& tx = l.transactions.emplace_back();
    tx.id = t.at("id").get<qint64>();
    tx.date = day(t, "date");
    tx.accountId = t.at("account").get<qint64>();
    tx.type = narrowCode(codeNamed<TransactionType>(t.at("type").get<std::string>()));
    tx.amount = amount(t, "amount");
    tx.payeeId = id(t, "payee");
    tx.categoryId = id(t, "category");
    tx.transferAccountId = id(t, "transferAccount");
    if (t.contains("transferAmount")) tx.transferAmount = amount(t, "transferAmount");
  }
  for (const Json& s : root.at("splits")) {
    LedgerSplit& line = l.splits.emplace_back();
    line.id = s.at("id").get<qint64>();
    line.transactionId = s.at("transaction").get<qint64>();
    line.categoryId = id(s, "category");
    line.transferAccountId = id(s, "transferAccount");
    line.amount = amount(s, "amount");
  }
  for (const Json& i : root.at("investments")) {
    Investment& inv = l.investments.emplace_back();
    inv.id = i.at("id").get<qint64>();
    inv.name = text(i, "name");
    inv.symbol = text(i, "symbol");
    inv.currencyId = id(i, "currency");
  }
  for (const Json& p : root.at("prices")) l.latestPrices.emplace(p.at("investment").get<qint64>(), amount(p, "price"));
  for (const Json& t : root.at("trades")) {
    InvestmentTransaction& trade = l.trades.emplace_back();
    trade.id = t.at("id").get<qint64>();
    trade.investmentId = t.at("investment").get<qint64>();
    trade.accountId = t.at("account").get<qint64>();
    trade.date = day(t, "date");
    trade.type = codeNamed<InvestmentTransactionType>(t.at("type").get<std::string>());
    trade.count = amount(t, "count");
    trade.price = amount(t, "price");
    trade.commission = amount(t, "commission");
    trade.dividend = amount(t, "dividend");
  }
  return l;
}

}  // namespace pv::reports_testing
