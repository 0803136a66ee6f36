#include "reports/totals/category_totals.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/budget_engine.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/name_lookup.h"
#include "reports/totals/allocation.h"

namespace pv {
namespace {

struct Bucket {
  QString name;
  Decimal income;
  Decimal expense;
  int count = 0;
};

// Buckets by name in the order first met.
class Buckets {
 public:
  Bucket& at(const QString& name) { return buckets_[indexOf(name)]; }
  // The bucket of the name `nameOf` gives `source`, asked once per source.
  template <class NameOf>
  Bucket& at(const AllocSource& source, const NameOf& nameOf) {
    const auto [found, added] = bySource_.try_emplace(source, 0);
    if (added) found->second = indexOf(nameOf(source));
    return buckets_[found->second];
  }
  [[nodiscard]] std::vector<Bucket>& all() { return buckets_; }

 private:
  std::size_t indexOf(const QString& name) {
    const auto [found, added] = index_.try_emplace(name, buckets_.size());
    if (added) buckets_.push_back(Bucket{name, {}, {}, 0});
    return found->second;
  }

  std::vector<Bucket> buckets_;
  std::map<QString, std::size_t> index_;
  std::unordered_map<AllocSource, std::size_t, AllocSourceHash> bySource_;
};

void addToBucket(Bucket& bucket, const Alloc& alloc) {
  (alloc.isIncome ? bucket.income : bucket.expense) += alloc.amount;
  if (alloc.counted) ++bucket.count;
}

template <class Total>
void sortByMagnitude(std::vector<Total>& totals) {
  std::stable_sort(totals.begin(), totals.end(), [](const Total& a, const Total& b) {
    return (a.income - a.expense).abs() > (b.income - b.expense).abs();
  });
}

const TransferSides* sidesOf(const std::optional<TransferSides>& sides) { return sides ? &*sides : nullptr; }

}  // namespace

QString unassignedName() { return QStringLiteral("(Unassigned)"); }
QString noPayeeName() { return QStringLiteral("(No payee)"); }

void CategoryNets::add(qint64 categoryId, const Decimal& amount) {
  const auto [found, added] = index_.try_emplace(categoryId, entries_.size());
  if (added) {
    entries_.emplace_back(categoryId, amount);
  } else {
    entries_[found->second].second += amount;
  }
}

std::optional<Decimal> CategoryNets::value(qint64 categoryId) const {
  const auto found = index_.find(categoryId);
  if (found == index_.end()) return std::nullopt;
  return entries_[found->second].second;
}

std::vector<CategoryTotal> categoryTotals(TransactionRows transactions,
                                          std::span<const LedgerSplit> splitLines, const NameTable& categoryNames,
                                          BaseConverter& converter, const std::optional<TransferSides>& sides) {
  return categoryTotalsGrouped(transactions, groupSplits(splitLines), categoryNames, converter, sides);
}

std::vector<CategoryTotal> categoryTotalsGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                                 const NameTable& categoryNames, BaseConverter& converter,
                                                 const std::optional<TransferSides>& sides) {
  const QString unassigned = unassignedName();
  Buckets buckets;
  const auto nameOf = [&](const AllocSource& source) { return internal::nameIn(categoryNames, source.id, unassigned); };
  forEachAlloc(transactions, splitLines, converter, sidesOf(sides),
               [&](const Alloc& alloc) { addToBucket(buckets.at(AllocSource{alloc.categoryId}, nameOf), alloc); });
  std::vector<CategoryTotal> totals;
  totals.reserve(buckets.all().size());
  for (Bucket& bucket : buckets.all()) {
    totals.push_back(
        CategoryTotal{std::move(bucket.name), std::move(bucket.income), std::move(bucket.expense), bucket.count});
  }
  sortByMagnitude(totals);
  return totals;
}

std::vector<CategoryTotal> rolledUp(std::span<const CategoryTotal> totals) {
  Buckets buckets;
  for (const CategoryTotal& total : totals) {
    Bucket& bucket = buckets.at(topLevelName(total.name));
    bucket.income += total.income;
    bucket.expense += total.expense;
    bucket.count += total.count;
  }
  std::vector<CategoryTotal> merged;
  merged.reserve(buckets.all().size());
  for (Bucket& bucket : buckets.all()) {
    merged.push_back(
        CategoryTotal{std::move(bucket.name), std::move(bucket.income), std::move(bucket.expense), bucket.count});
  }
  sortByMagnitude(merged);
  return merged;
}

std::vector<PayeeTotal> payeeTotals(TransactionRows transactions,
                                    std::span<const LedgerSplit> splitLines, const NameTable& payeeNames,
                                    BaseConverter& converter, const std::optional<TransferSides>& sides) {
  return payeeTotalsGrouped(transactions, groupSplits(splitLines), payeeNames, converter, sides);
}

std::vector<PayeeTotal> payeeTotalsGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                           const NameTable& payeeNames, BaseConverter& converter,
                                           const std::optional<TransferSides>& sides) {
  const QString unassigned = unassignedName();
  const QString noPayee = noPayeeName();
  Buckets buckets;
  const auto nameOf = [&](const AllocSource& source) {
    // Transfer sides never mix with the rows that lack a payee.
    return source.transferSide ? unassigned : internal::nameIn(payeeNames, source.id, noPayee);
  };
  forEachAlloc(transactions, splitLines, converter, sidesOf(sides), [&](const Alloc& alloc) {
    addToBucket(
        buckets.at(alloc.isTransferSide ? AllocSource{std::nullopt, true} : AllocSource{alloc.payeeId}, nameOf), alloc);
  });
  std::vector<PayeeTotal> totals;
  totals.reserve(buckets.all().size());
  for (Bucket& bucket : buckets.all()) {
    totals.push_back(PayeeTotal{std::move(bucket.name), std::move(bucket.income), std::move(bucket.expense)});
  }
  sortByMagnitude(totals);
  return totals;
}

IncomeExpense incomeExpense(std::span<const LedgerTransaction> transactions,
                            std::span<const LedgerSplit> splitLines, BaseConverter& converter) {
  IncomeExpense sums;
  forEachAlloc(transactions, groupSplits(splitLines), converter, nullptr,
               [&sums](const Alloc& alloc) { (alloc.isIncome ? sums.income : sums.expense) += alloc.amount; });
  return sums;
}

CategoryNets categoryNetById(std::span<const LedgerTransaction> transactions,
                             std::span<const LedgerSplit> splitLines, BaseConverter& converter) {
  CategoryNets nets;
  forEachAlloc(transactions, groupSplits(splitLines), converter, nullptr, [&nets](const Alloc& alloc) {
    if (alloc.categoryId) nets.add(*alloc.categoryId, alloc.isIncome ? alloc.amount : -alloc.amount);
  });
  return nets;
}

}  // namespace pv
