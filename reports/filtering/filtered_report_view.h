// The filtered input of one report run: the criteria, today, the resolved
// range, the transactions and split lines the report covers, the accounts in
// it, the name tables and the currency inputs. Immutable once built; the
// ledger lists are shared with the caller, and transactions are never copied.
// Pure; any thread, one thread at a time for the converters it hands out.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/exchange.h"
#include "core/period.h"
#include "database/values/shared_rows.h"
#include "investments/document_currencies.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/filtering/transaction_filter.h"
#include "reports/filtering/transaction_rows.h"

namespace pv {

class BaseConverter;
class SharedSplitGroups;
struct Account;

using TransactionList = std::shared_ptr<const std::vector<LedgerTransaction>>;
using SplitList = std::shared_ptr<const std::vector<LedgerSplit>>;
using AccountList = std::shared_ptr<const std::vector<Account>>;
using NameTable = std::map<qint64, QString>;

// Whether an account is inside the report, for counting the sides of a
// transfer. Exists only while transfers are included.
class TransferSides {
 public:
  explicit TransferSides(std::unordered_set<qint64> insideAccountIds) : inside_(std::move(insideAccountIds)) {}

  [[nodiscard]] bool inside(qint64 accountId) const { return inside_.contains(accountId); }
  [[nodiscard]] bool inside(std::optional<qint64> accountId) const { return accountId && inside(*accountId); }

 private:
  std::unordered_set<qint64> inside_;
};

// Transactions picked out of a list of shared chunks, read in place: those
// whose account or transfer account is among the accounts of the run, in the
// list's order. Keeps the list, and so the rows, alive.
struct PickedTransactions {
  std::shared_ptr<const SharedRows<LedgerTransaction>> list;
  std::vector<const LedgerTransaction*> rows;  // into *list
  // The date of each row, side by side with `rows` (or empty): a period
  // is found in them without reading the rows it leaves out.
  std::vector<QDate> dates;
};

// The earliest and latest dates of a list of transactions; none for an
// empty list.
struct TransactionDates {
  std::optional<QDate> first;
  std::optional<QDate> last;
};

// What one run is built from. Null lists count as empty. `transactions` are
// all those in scope; the view keeps them as allTransactions.
struct FilteredReportViewInputs {
  NameTable accountGroupNames{};  // filled only for the account kind
  NameTable accountNames{};
  AccountList accounts{};
  NameTable bankNames{};  // filled only for the account kind
  std::optional<qint64> baseCurrencyId = std::nullopt;
  NameTable categoryNames{};
  ReportCriteria criteria{};  // null: startCriteria()
  int fiscalDay = 1;
  int fiscalMonth = 1;
  NameTable payeeNames{};
  std::vector<FxRate> rates{};
  SameCurrencyIds sameCurrency{};
  SplitList splits{};
  TagsByTransaction tagsByTransactionId{};
  QDate today{};
  TransactionList transactions{};
  std::optional<qint64> usdCurrencyId = std::nullopt;
  // Kept with the ledger lists; null: lower-cased during the run.
  std::shared_ptr<const LoweredLedgerTexts> loweredTexts{};
  // Kept with the ledger lists; set, it stands for tagsByTransactionId.
  std::shared_ptr<const TagsByTransaction> sharedTags{};
  // Kept with the ledger lists; set, its lines stand for `splits`.
  std::shared_ptr<const SharedSplitGroups> splitGroups{};
  // Set, its rows stand for `transactions`.
  std::shared_ptr<const PickedTransactions> pickedTransactions{};
  // Those of `transactions` where the caller keeps them; none: found
  // during the run.
  std::optional<TransactionDates> knownDates{};
  // The ids of the cash entries of buys and sells; null: none.
  std::shared_ptr<const std::unordered_set<qint64>> buyAndSellCash{};
};

class FilteredReportView {
 public:
  [[nodiscard]] static FilteredReportView build(FilteredReportViewInputs inputs);

  [[nodiscard]] const NameTable& accountGroupNames() const { return in_->accountGroupNames; }
  [[nodiscard]] const NameTable& bankNames() const { return in_->bankNames; }
  [[nodiscard]] const ReportFilterCriteria& criteria() const { return *in_->criteria; }
  [[nodiscard]] const ReportCriteria& sharedCriteria() const { return in_->criteria; }
  [[nodiscard]] QDate today() const { return in_->today; }
  // The criteria period while the date filter is on, else first to last
  // transaction date (today alone when there is none).
  [[nodiscard]] const DateRange& range() const { return range_; }
  // Those that pass the filter, in input order, read in allTransactions;
  // valid while the view or a copy of it lives.
  [[nodiscard]] TransactionRows transactions() const;
  // Every one given, in place.
  [[nodiscard]] TransactionRows allTransactions() const;
  // The list those given lie in: `transactions`, or the whole list the
  // picked ones were taken from (with the rows that were not picked).
  [[nodiscard]] RowsView<LedgerTransaction> enclosingTransactions() const;
  [[nodiscard]] const std::vector<Account>& accounts() const { return *in_->accounts; }
  // In scope, passing the accounts filter and, unless closed accounts are
  // included, open; in input order.
  [[nodiscard]] const std::vector<Account>& reportAccounts() const { return reportAccounts_; }
  [[nodiscard]] const std::vector<LedgerSplit>& splits() const { return *in_->splits; }
  // The lines reports use (splitLinesFor).
  [[nodiscard]] const std::vector<LedgerSplit>& splitLines() const { return *splitLines_; }
  [[nodiscard]] const SplitList& sharedSplitLines() const { return splitLines_; }
  // splitLines grouped by transaction while the categories filter is on.
  [[nodiscard]] const std::optional<SplitGroups>& splitLinesByTransaction() const { return *splitLinesByTransaction_; }
  // splits and splitLines grouped by transaction: once per view, or kept
  // with the lines (FilteredReportViewInputs::splitGroups).
  [[nodiscard]] const SplitGroups& splitGroups() const { return *allSplitGroups_; }
  [[nodiscard]] const SplitGroups& splitLineGroups() const {
    return *splitLinesByTransaction_ ? **splitLinesByTransaction_ : *allSplitGroups_;
  }
  // Transactions with at least one split line, of all the lines given;
  // gathered on the first call.
  [[nodiscard]] const std::unordered_set<qint64>& splitTransactionIds() const;
  [[nodiscard]] const NameTable& categoryNames() const { return in_->categoryNames; }
  [[nodiscard]] const NameTable& payeeNames() const { return in_->payeeNames; }
  [[nodiscard]] const NameTable& accountNames() const { return in_->accountNames; }
  [[nodiscard]] const std::vector<FxRate>& rates() const { return in_->rates; }
  [[nodiscard]] std::optional<qint64> baseCurrencyId() const { return in_->baseCurrencyId; }
  [[nodiscard]] std::optional<qint64> usdCurrencyId() const { return in_->usdCurrencyId; }
  [[nodiscard]] const SameCurrencyIds& sameCurrency() const { return in_->sameCurrency; }

  // A fresh value on every call; none while transfers are excluded.
  [[nodiscard]] std::optional<TransferSides> transferSides() const;
  // A new converter for the view's accounts, its fallback record empty.
  [[nodiscard]] BaseConverter converter() const;

 private:
  explicit FilteredReportView(std::shared_ptr<const FilteredReportViewInputs> inputs, DateRange range);

  // The inputs as given, null lists and criteria replaced; shared by copies.
  std::shared_ptr<const FilteredReportViewInputs> in_;
  DateRange range_;
  // The kept rows of allTransactions; null when all are kept.
  std::shared_ptr<const std::vector<const LedgerTransaction*>> kept_;
  std::vector<Account> reportAccounts_;
  SplitList splitLines_;
  // Shared so that copies of the view keep pointing into the same lines.
  std::shared_ptr<const std::optional<SplitGroups>> splitLinesByTransaction_;
  std::shared_ptr<const SplitGroups> allSplitGroups_;
  struct LazyIds;
  std::shared_ptr<LazyIds> splitTransactionIds_;
};

}  // namespace pv
