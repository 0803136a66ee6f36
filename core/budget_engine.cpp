#include "core/budget_engine.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

#include "core/rational.h"

namespace pv {

namespace {

QDate firstOfMonth(QDate date) { return date.addDays(1 - date.day()); }

QDate firstOfNextMonth(QDate first) { return dateFromParts(yearOf(first), first.month() + 1, 1); }

// Whole calendar days, both ends included, that the month starting at
// `first` shares with the range; 0 when they do not overlap.
qint64 daysOfMonthIn(QDate first, const DateRange& range) {
  const QDate last = first.addDays(first.daysInMonth() - 1);
  const QDate from = std::max(first, range.start());
  const QDate to = std::min(last, range.end());
  return from > to ? 0 : from.daysTo(to) + 1;
}

// Kept as a fraction so that several shares are summed exactly and cut once.
Rational recordShare(const Decimal& amount, QDate month, const DateRange& range) {
  const QDate first = firstOfMonth(month);
  const qint64 days = daysOfMonthIn(first, range);
  if (days == 0 || amount.isZero()) return {};
  return Rational(amount) * Rational(days) / Rational(first.daysInMonth());
}

struct MonthRule {
  int multiplier;  // a half-month limit applies twice a month
  int months;
};

MonthRule monthRuleOf(BudgetPeriod period) {
  switch (period) {
    case BudgetPeriod::halfMonth:
      return {2, 1};
    case BudgetPeriod::twoMonths:
      return {1, 2};
    case BudgetPeriod::threeMonths:
      return {1, 3};
    case BudgetPeriod::fourMonths:
      return {1, 4};
    case BudgetPeriod::sixMonths:
      return {1, 6};
    case BudgetPeriod::nineMonths:
      return {1, 9};
    case BudgetPeriod::oneYear:
      return {1, 12};
    case BudgetPeriod::oneMonth:
    case BudgetPeriod::oneWeek:
    case BudgetPeriod::twoWeeks:
      break;
  }
  return {1, 1};
}

}  // namespace

Decimal scaledOwnLimit(const Decimal& limit, BudgetPeriod period, const DateRange& range) {
  if (range.end() < range.start() || limit.isZero()) return {};
  if (period == BudgetPeriod::oneWeek || period == BudgetPeriod::twoWeeks) {
    const int days = period == BudgetPeriod::oneWeek ? 7 : 14;
    return (Rational(limit) * Rational(range.numberOfDays()) / Rational(days))
        .toDecimal(kBudgetPlaces);
  }
  // Σ limit × q × days ÷ (r × days in month) = limit × q ÷ r × Σ days ÷ days in
  // month; a whole month adds exactly one, so only the partial months need
  // fractions.
  const MonthRule rule = monthRuleOf(period);
  qint64 wholeMonths = 0;
  Rational partial;
  for (QDate first = firstOfMonth(range.start()); first <= range.end();
       first = firstOfNextMonth(first)) {
    const qint64 days = daysOfMonthIn(first, range);
    if (days == first.daysInMonth()) {
      ++wholeMonths;
    } else {
      partial += Rational(days) / Rational(first.daysInMonth());
    }
  }
  const Rational sum = Rational(limit) * Rational(rule.multiplier) / Rational(rule.months) *
                       (Rational(wholeMonths) + partial);
  return sum.toDecimal(kBudgetPlaces);
}

Decimal recordBudget(const Decimal& amount, QDate month, const DateRange& range) {
  return recordShare(amount, month, range).toDecimal(kBudgetPlaces);
}

std::vector<CategoryBudget> categoryBudgets(std::span<const BudgetCategory> categories,
                                            const DateRange& range,
                                            std::span<const BudgetMonthRecord> records) {
  std::unordered_map<qint64, std::vector<const BudgetMonthRecord*>> byCategory;
  for (const BudgetMonthRecord& record : records) byCategory[record.categoryId].push_back(&record);

  std::vector<CategoryBudget> budgets;
  budgets.reserve(categories.size());
  for (const BudgetCategory& category : categories) {
    CategoryBudget budget;
    budget.categoryId = category.id;
    budget.name = category.name;
    budget.ownBudget = scaledOwnLimit(category.limit, category.period, range);
    budget.hasOwnLimit = !category.limit.isZero();
    const auto found = byCategory.find(category.id);
    if (found != byCategory.end()) {
      Rational sum;
      for (const BudgetMonthRecord* record : found->second) {
        sum += recordShare(record->amount, record->month, range);
      }
      budget.monthBudget = sum.toDecimal(kBudgetPlaces);
      budget.hasMonthRecords = true;
    }
    budgets.push_back(std::move(budget));
  }
  return budgets;
}

std::vector<CategoryBudget> rolledUpBudgets(std::span<const CategoryBudget> budgets) {
  std::vector<CategoryBudget> rolled;
  QHash<QString, std::size_t> indexOf;  // lookup only; the order is that of `rolled`
  for (const CategoryBudget& budget : budgets) {
    const QString top = topLevelName(budget.name);
    const auto found = indexOf.constFind(top);
    if (found == indexOf.constEnd()) {
      CategoryBudget entry = budget;
      if (budget.name != top) entry.categoryId.reset();
      entry.name = top;
      indexOf.insert(top, rolled.size());
      rolled.push_back(std::move(entry));
      continue;
    }
    CategoryBudget& entry = rolled[*found];
    if (budget.name == top) entry.categoryId = budget.categoryId;
    entry.ownBudget += budget.ownBudget;
    entry.monthBudget += budget.monthBudget;
    entry.hasOwnLimit = entry.hasOwnLimit || budget.hasOwnLimit;
    entry.hasMonthRecords = entry.hasMonthRecords || budget.hasMonthRecords;
  }
  return rolled;
}

QString topLevelName(const QString& name) {
  const qsizetype colon = name.indexOf(u':');
  return colon > 0 ? name.left(colon) : name;
}

std::optional<Decimal> budgetShare(const Decimal& a, const Decimal& b) {
  if (b.isZero()) return std::nullopt;
  return (a * Decimal(100) / b).toDecimal(kBudgetPlaces);
}

}  // namespace pv
