// A small ledger of value rows for the report tests: accounts, transactions,
// split lines and tags, built in a few lines, no database.
#pragma once

#include <QDate>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "core/narrow_code.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/filtered_report_view.h"

namespace pv::reports_testing {

inline Decimal money(std::string_view text) { return *Decimal::parse(text); }

inline const QDate kLedgerDay{2026, 3, 10};

// Criteria with the date filter off and every other field at its default.
inline ReportFilterCriteria openCriteria() {
  ReportFilterCriteria criteria{.period = Period(PeriodType::allDates)};
  criteria.useDateFilter = false;
  return criteria;
}

struct TestLedger {
  std::vector<Account> accounts;
  std::vector<LedgerTransaction> transactions;
  std::vector<LedgerSplit> splits;
  TagsByTransaction tags;

  Account& account(qint64 id, bool closed = false, std::optional<qint64> currencyId = std::nullopt) {
    Account& a = accounts.emplace_back();
    a.id = id;
    a.isClosed = closed;
    a.currencyId = currencyId;
    return a;
  }

  // Ids count from 1 in the order added. The reference lasts until the next add.
  LedgerTransaction& add(qint64 typeCode, qint64 accountId, std::string_view amount, QDate date = kLedgerDay) {
    LedgerTransaction& t = transactions.emplace_back();
    t.id = static_cast<qint64>(transactions.size());
    t.accountId = accountId;
    t.type = narrowCode(typeCode);
    t.amount = money(amount);
    t.date = date;
    return t;
  }
  LedgerTransaction& deposit(qint64 accountId, std::string_view amount, QDate date = kLedgerDay) {
    return add(code(TransactionType::deposit), accountId, amount, date);
  }
  LedgerTransaction& withdrawal(qint64 accountId, std::string_view amount, QDate date = kLedgerDay) {
    return add(code(TransactionType::withdrawal), accountId, amount, date);
  }
  LedgerTransaction& transfer(qint64 from, std::optional<qint64> to, std::string_view amount, QDate date = kLedgerDay) {
    LedgerTransaction& t = add(code(TransactionType::transfer), from, amount, date);
    t.transferAccountId = to;
    return t;
  }

  LedgerSplit& line(qint64 transactionId, std::optional<qint64> categoryId, std::string_view amount,
                         const QString& comment = {}) {
    LedgerSplit& s = splits.emplace_back();
    s.id = static_cast<qint64>(splits.size()) + 1000;
    s.transactionId = transactionId;
    s.categoryId = categoryId;
    s.amount = money(amount);
    s.comment = comment;
    return s;
  }
  LedgerSplit& transferLine(qint64 transactionId, qint64 accountId, std::string_view amount) {
    LedgerSplit& s = line(transactionId, std::nullopt, amount);
    s.transferAccountId = accountId;
    return s;
  }

  [[nodiscard]] FilteredReportViewInputs inputs(const ReportFilterCriteria& criteria, QDate today = kLedgerDay) const {
    FilteredReportViewInputs in;
    in.accounts = std::make_shared<const std::vector<Account>>(accounts);
    in.criteria = makeCriteria(criteria);
    in.splits = std::make_shared<const std::vector<LedgerSplit>>(splits);
    in.tagsByTransactionId = tags;
    in.today = today;
    in.transactions = std::make_shared<const std::vector<LedgerTransaction>>(transactions);
    return in;
  }
  [[nodiscard]] FilteredReportView view(const ReportFilterCriteria& criteria, QDate today = kLedgerDay) const {
    return FilteredReportView::build(inputs(criteria, today));
  }
};

// An account of the id in the currency, nothing else set.
inline Account accountIn(qint64 id, std::optional<qint64> currencyId) {
  Account a;
  a.id = id;
  a.currencyId = currencyId;
  return a;
}

// A ledger holding an open account of each id.
inline TestLedger ledgerWithAccounts(std::initializer_list<qint64> ids) {
  TestLedger ledger;
  for (const qint64 id : ids) ledger.account(id);
  return ledger;
}

// A converter without a base currency: every amount stays as it is.
inline BaseConverter plainConverter(const TestLedger& ledger) {
  return BaseConverter::forAccounts(ledger.accounts, std::nullopt, std::nullopt, {}, {});
}

// The ids of the transactions, in order.
inline std::vector<qint64> idsOf(TransactionRows transactions) {
  std::vector<qint64> ids;
  for (const LedgerTransaction& t : transactions) ids.push_back(t.id);
  return ids;
}

}  // namespace pv::reports_testing
