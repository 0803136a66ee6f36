#include "reports/filtering/filtered_report_view.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <utility>

#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/shared_split_groups.h"

namespace pv {
namespace {

TransactionRows rowsGiven(const FilteredReportViewInputs& in) {
  return in.pickedTransactions ? TransactionRows(std::span<const LedgerTransaction* const>(in.pickedTransactions->rows))
                               : TransactionRows(*in.transactions);
}

template <class T>
std::shared_ptr<const std::vector<T>> orEmpty(std::shared_ptr<const std::vector<T>> list) {
  return list ? std::move(list) : std::make_shared<const std::vector<T>>();
}

}  // namespace

// Shared by copies of the view, gathered once whichever copy asks first.
struct FilteredReportView::LazyIds {
  std::once_flag once;
  std::unordered_set<qint64> ids;
};

FilteredReportView::FilteredReportView(std::shared_ptr<const FilteredReportViewInputs> inputs, DateRange range)
    : in_(std::move(inputs)), range_(range) {}

FilteredReportView FilteredReportView::build(FilteredReportViewInputs inputs) {
  if (inputs.pickedTransactions) {
    inputs.transactions = nullptr;
  } else {
    inputs.transactions = orEmpty(std::move(inputs.transactions));
  }
  if (inputs.splitGroups) inputs.splits = inputs.splitGroups->lines();
  inputs.splits = orEmpty(std::move(inputs.splits));
  inputs.accounts = orEmpty(std::move(inputs.accounts));
  if (!inputs.criteria) inputs.criteria = startCriteria();
  auto in = std::make_shared<const FilteredReportViewInputs>(std::move(inputs));
  const ReportFilterCriteria& criteria = *in->criteria;
  const TransactionRows all = rowsGiven(*in);
  const std::vector<LedgerSplit>& splits = *in->splits;

  std::optional<QDate> first;
  std::optional<QDate> last;
  if (in->knownDates) {
    first = in->knownDates->first;
    last = in->knownDates->last;
  } else {
    for (const LedgerTransaction& transaction : all) {
      if (!first || transaction.date < *first) first = transaction.date;
      if (!last || transaction.date > *last) last = transaction.date;
    }
  }
  const Period period = criteria.useDateFilter ? criteria.period : Period(PeriodType::allDates);
  FilteredReportView view(in, period.resolve(in->today, PeriodContext{first, last, in->fiscalMonth, in->fiscalDay}));

  // Grouped here unless the grouping is kept with the lines; aliased, it
  // keeps them alive.
  view.allSplitGroups_ = in->splitGroups
                             ? std::shared_ptr<const SplitGroups>(in->splitGroups, &in->splitGroups->groups())
                             : std::make_shared<const SplitGroups>(splits);
  const SplitGroups& allLines = *view.allSplitGroups_;
  TransactionFilterOptions options;
  for (const Account& account : *in->accounts) {
    if (account.isClosed) options.closedAccountIds.insert(account.id);
  }
  options.firstTxDate = first;
  options.lastTxDate = last;
  options.fiscalMonth = in->fiscalMonth;
  options.fiscalDay = in->fiscalDay;
  options.splitsByTransactionId = &allLines;
  options.tagsByTransactionId = in->sharedTags ? in->sharedTags.get() : &in->tagsByTransactionId;
  options.loweredTexts = in->loweredTexts.get();
  options.buyAndSellCash = in->buyAndSellCash.get();
  const TransactionFilter filter(criteria, in->today, options);
  // The kept rows are pointed at in the caller's list, never copied; listed
  // only once the filter drops one. A row outside the period is dropped on
  // its date alone where the dates lie side by side with the rows.
  const std::vector<QDate>* dates = in->pickedTransactions && in->pickedTransactions->dates.size() == all.size()
                                        ? &in->pickedTransactions->dates
                                        : nullptr;
  const std::optional<DateRange>& range = filter.range();
  std::vector<const LedgerTransaction*> kept;
  bool dropped = false;
  for (std::size_t at = filter.keepsEverything() ? all.size() : 0; at < all.size(); ++at) {
    const LedgerTransaction& transaction = all[at];
    const bool outside = dates != nullptr && range && !range->contains((*dates)[at]);
    if (!outside && filter.keeps(transaction)) {
      if (dropped) kept.push_back(&transaction);
    } else if (!dropped) {
      dropped = true;
      kept.reserve(all.size() - 1);
      for (std::size_t before = 0; before < at; ++before) kept.push_back(&all[before]);
    }
  }
  if (dropped) view.kept_ = std::make_shared<const std::vector<const LedgerTransaction*>>(std::move(kept));

  for (const Account& account : *in->accounts) {
    if (criteria.matchesAccount(account.id) && (criteria.includeClosedAccounts || !account.isClosed)) {
      view.reportAccounts_.push_back(account);
    }
  }

  if (criteria.useCategoriesFilter) {
    auto lines = std::make_shared<const std::vector<LedgerSplit>>(splitLinesFor(criteria, splits));
    view.splitLinesByTransaction_ = std::make_shared<const std::optional<SplitGroups>>(SplitGroups(*lines));
    view.splitLines_ = std::move(lines);
  } else {
    view.splitLines_ = in->splits;
    view.splitLinesByTransaction_ = std::make_shared<const std::optional<SplitGroups>>();
  }
  view.splitTransactionIds_ = std::make_shared<LazyIds>();
  return view;
}

const std::unordered_set<qint64>& FilteredReportView::splitTransactionIds() const {
  LazyIds& lazy = *splitTransactionIds_;
  std::call_once(lazy.once, [&] {
    const std::vector<qint64>& ids = allSplitGroups_->transactionIds();
    lazy.ids.insert(ids.begin(), ids.end());
  });
  return lazy.ids;
}

TransactionRows FilteredReportView::transactions() const {
  return kept_ != nullptr ? TransactionRows(std::span<const LedgerTransaction* const>(*kept_)) : rowsGiven(*in_);
}

TransactionRows FilteredReportView::allTransactions() const { return rowsGiven(*in_); }

RowsView<LedgerTransaction> FilteredReportView::enclosingTransactions() const {
  if (in_->pickedTransactions) {
    const auto& list = in_->pickedTransactions->list;
    return list ? RowsView<LedgerTransaction>(*list) : RowsView<LedgerTransaction>();
  }
  return *in_->transactions;
}

std::optional<TransferSides> FilteredReportView::transferSides() const {
  const ReportFilterCriteria& criteria = *in_->criteria;
  if (!criteria.includeTransfers) return std::nullopt;
  std::unordered_set<qint64> inside;
  for (const Account& account : *in_->accounts) {
    if (criteria.matchesAccount(account.id)) inside.insert(account.id);
  }
  return TransferSides(std::move(inside));
}

BaseConverter FilteredReportView::converter() const {
  return BaseConverter::forAccounts(*in_->accounts, in_->baseCurrencyId, in_->usdCurrencyId, in_->rates,
                                    in_->sameCurrency);
}

}  // namespace pv
