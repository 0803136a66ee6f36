// Orders a report's flat rows into groups with a subtotal line after each
// group of two or more, and the size-then-name orders the category and
// by-month reports use. Pure functions over the caller's rows; any thread.
#pragma once

#include <QString>

#include <algorithm>
#include <concepts>
#include <map>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/decimal.h"

namespace pv {

template <class Row>
struct RowLine {
  Row row;
};

// Every row of one group, shown or not, in the group's sorted order: the
// builder sums them for the subtotal line.
template <class Row>
struct SubtotalOf {
  std::vector<Row> rows;
};

template <class Row>
using SubtotalLine = std::variant<RowLine<Row>, SubtotalOf<Row>>;

// Negative when `a` sorts first, zero when equal, positive otherwise: the
// texts lower-cased with QString::toLower and compared code unit by code
// unit, then as they are, so "Apple" comes just before "apple". No locale.
[[nodiscard]] int compareNames(const QString& a, const QString& b);

// Groups `rows` by `groupOf` (row to name), sorts the groups with
// `compareGroups` (name, rows, name, rows to negative, zero or positive) and
// each group's rows with `compareRows` (row, row to the same); both sorts are
// stable, groups first met first and rows in input order on a tie. Emits a
// RowLine per row `isShown` accepts, then a SubtotalOf when the group has two
// rows or more and shows one of them. No heading or grand total lines.
template <class Row, class GroupOf, class CompareGroups, class CompareRows, class IsShown>
[[nodiscard]] std::vector<SubtotalLine<Row>> withSubtotals(std::span<const Row> rows, GroupOf groupOf,
                                                           CompareGroups compareGroups, CompareRows compareRows,
                                                           IsShown isShown) {
  std::vector<std::pair<QString, std::vector<Row>>> groups;
  std::map<QString, std::size_t> positionOf;
  for (const Row& row : rows) {
    QString name = groupOf(row);
    const auto [at, added] = positionOf.try_emplace(name, groups.size());
    if (added) groups.emplace_back(std::move(name), std::vector<Row>{});
    groups[at->second].second.push_back(row);
  }
  std::stable_sort(groups.begin(), groups.end(), [&compareGroups](const auto& a, const auto& b) {
    return compareGroups(a.first, std::as_const(a.second), b.first, std::as_const(b.second)) < 0;
  });
  std::vector<SubtotalLine<Row>> lines;
  for (auto& [name, members] : groups) {
    std::stable_sort(members.begin(), members.end(),
                     [&compareRows](const Row& a, const Row& b) { return compareRows(a, b) < 0; });
    bool anyShown = false;
    for (const Row& row : members) {
      if (!isShown(row)) continue;
      anyShown = true;
      lines.push_back(RowLine<Row>{row});
    }
    if (anyShown && members.size() >= 2) lines.push_back(SubtotalOf<Row>{std::move(members)});
  }
  return lines;
}

namespace subtotals_detail {
// Negative when the larger magnitude is `a`'s.
[[nodiscard]] inline int largerFirst(const Decimal& a, const Decimal& b) {
  const auto order = b.abs() <=> a.abs();
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}
}  // namespace subtotals_detail

// A compareGroups for withSubtotals: the group whose `value`s (row to
// Decimal) add up to the larger magnitude first, then compareNames of the
// group names.
template <class Value>
[[nodiscard]] auto groupsBySize(Value value) {
  return [value](const QString& nameA, const auto& rowsA, const QString& nameB, const auto& rowsB) {
    Decimal sumA;
    Decimal sumB;
    for (const auto& row : rowsA) sumA += value(row);
    for (const auto& row : rowsB) sumB += value(row);
    const int bySize = subtotals_detail::largerFirst(sumA, sumB);
    return bySize != 0 ? bySize : compareNames(nameA, nameB);
  };
}

// A compareRows for withSubtotals: the row whose `value` has the larger
// magnitude first, then compareNames of the rows' `name`s.
template <class Value, class Name>
[[nodiscard]] auto rowsBySize(Value value, Name name) {
  return [value, name](const auto& a, const auto& b) {
    const int bySize = subtotals_detail::largerFirst(value(a), value(b));
    return bySize != 0 ? bySize : compareNames(name(a), name(b));
  };
}

}  // namespace pv
