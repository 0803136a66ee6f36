#include "reports/months/category_by_month.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/budget_engine.h"
#include "core/rational.h"
#include "reports/filtering/name_lookup.h"
#include "reports/months/month_buckets.h"
#include "reports/totals/allocation.h"
#include "reports/totals/category_totals.h"

namespace pv {
namespace {

// A quotient without a finite expansion is cut this far before rounding.
constexpr int kQuotientPlaces = 20;

// Rows by name in the order first met, each with a value per month.
class MonthRows {
 public:
  explicit MonthRows(std::size_t months) : months_(months) {}

  std::vector<Decimal>& at(const QString& name) { return rows_[indexOf(name)].values; }
  std::vector<Decimal>& atIndex(std::size_t index) { return rows_[index].values; }
  std::size_t indexOf(const QString& name) {
    const auto [found, added] = index_.try_emplace(name, rows_.size());
    if (added) rows_.push_back(CategoryMonthRow{name, std::vector<Decimal>(months_), {}, {}});
    return found->second;
  }
  [[nodiscard]] std::vector<CategoryMonthRow>& all() { return rows_; }

 private:
  std::size_t months_;
  std::vector<CategoryMonthRow> rows_;
  std::map<QString, std::size_t> index_;
};

Decimal averageOf(const Decimal& total, int divisor, int places) {
  if (divisor <= 0) return {};
  return (total / Decimal(divisor)).toDecimal(kQuotientPlaces).rounded(std::max(places, 0));
}

// Totals, averages, the size order and the column sums of finished rows.
CategoryByMonth finish(std::vector<QDate> months, std::vector<CategoryMonthRow> rows, int divisor, int places) {
  CategoryByMonth table;
  table.columnTotals.resize(months.size());
  for (CategoryMonthRow& row : rows) {
    row.total = {};
    for (std::size_t m = 0; m < row.values.size(); ++m) {
      row.total += row.values[m];
      table.columnTotals[m] += row.values[m];
    }
    row.average = averageOf(row.total, divisor, places);
    table.averageTotal += row.average;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const CategoryMonthRow& a, const CategoryMonthRow& b) {
    return a.total.abs() > b.total.abs();
  });
  table.months = std::move(months);
  table.rows = std::move(rows);
  table.averageMonths = divisor;
  return table;
}

// `sourceOf` gives an allocation's source and `nameOf` the source's row
// name, looked up once per source.
template <class SourceOf, class NameOf>
CategoryByMonth byMonth(TransactionRows transactions, const SplitGroups& splitLines, const DateRange& range,
                        std::optional<int> averageMonths, int places, BaseConverter& converter,
                        const TransferSides* sides, const SourceOf& sourceOf, const NameOf& nameOf) {
  std::vector<QDate> months = _bucketStarts(range, true);
  const QDate first = months.empty() ? QDate() : months.front();
  MonthRows rows(months.size());
  std::unordered_map<AllocSource, std::size_t, AllocSourceHash> rowOf;
  BucketFinder bucketOf(first, true, months.size());
  forEachAlloc(transactions, splitLines, converter, sides, [&](const Alloc& alloc) {
    // The row exists even when its month lies outside the range.
    const AllocSource source = sourceOf(alloc);
    auto [row, added] = rowOf.try_emplace(source, 0);
    if (added) row->second = rows.indexOf(nameOf(source));
    std::vector<Decimal>& values = rows.atIndex(row->second);
    if (const auto m = bucketOf(alloc.date)) {
      if (alloc.isIncome) {
        values[*m] += alloc.amount;
      } else {
        values[*m] -= alloc.amount;
      }
    }
  });
  const int divisor = averageMonths.value_or(static_cast<int>(months.size()));
  return finish(std::move(months), std::move(rows.all()), divisor, places);
}

}  // namespace

CategoryByMonth categoryByMonth(TransactionRows transactions,
                                std::span<const LedgerSplit> splitLines, const NameTable& categoryNames,
                                const DateRange& range, std::optional<int> averageMonths, int places,
                                BaseConverter& converter) {
  return categoryByMonthGrouped(transactions, groupSplits(splitLines), categoryNames, range, averageMonths, places,
                                converter);
}

CategoryByMonth categoryByMonthGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                       const NameTable& categoryNames, const DateRange& range,
                                       std::optional<int> averageMonths, int places, BaseConverter& converter) {
  const QString unassigned = unassignedName();
  return byMonth(
      transactions, splitLines, range, averageMonths, places, converter, nullptr,
      [](const Alloc& alloc) { return AllocSource{alloc.categoryId}; },
      [&](const AllocSource& source) { return internal::nameIn(categoryNames, source.id, unassigned); });
}

CategoryByMonth payeeByMonth(TransactionRows transactions, std::span<const LedgerSplit> splitLines,
                             const NameTable& payeeNames, const DateRange& range, std::optional<int> averageMonths,
                             int places, BaseConverter& converter, const std::optional<TransferSides>& sides) {
  return payeeByMonthGrouped(transactions, groupSplits(splitLines), payeeNames, range, averageMonths, places, converter,
                             sides);
}

CategoryByMonth payeeByMonthGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                    const NameTable& payeeNames, const DateRange& range,
                                    std::optional<int> averageMonths, int places, BaseConverter& converter,
                                    const std::optional<TransferSides>& sides) {
  const QString unassigned = unassignedName();
  const QString noPayee = noPayeeName();
  return byMonth(
      transactions, splitLines, range, averageMonths, places, converter, sides ? &*sides : nullptr,
      [](const Alloc& alloc) {
        return alloc.isTransferSide ? AllocSource{std::nullopt, true} : AllocSource{alloc.payeeId};
      },
      [&](const AllocSource& source) {
        return source.transferSide ? unassigned : internal::nameIn(payeeNames, source.id, noPayee);
      });
}

QString rolledName(const QString& name) { return name == unassignedName() ? name : topLevelName(name); }

CategoryByMonth rolledUpByMonth(const CategoryByMonth& table, int places) {
  MonthRows rows(table.months.size());
  for (const CategoryMonthRow& row : table.rows) {
    std::vector<Decimal>& values = rows.at(rolledName(row.name));
    // A hand-made row may be shorter or longer than the months.
    for (std::size_t m = 0; m < values.size() && m < row.values.size(); ++m) values[m] += row.values[m];
  }
  CategoryByMonth merged = finish(table.months, std::move(rows.all()), table.averageMonths, places);
  merged.columnTotals = table.columnTotals;
  return merged;
}

}  // namespace pv
