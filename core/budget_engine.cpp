#include "core/budget_engine.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

#include "core/rational.h"

namespace pv {

namespace {

QDate firstOfMonth(QDate date) { return date.addDays(1 - date.day()); }

// Whole calendar days, both ends included, that the month starting at
// `first` shares with the range; 0 when they do not overlap.
qint64 daysOfMonthIn(QDate first, const DateRange& range) {
  const QDate last = first.addDays(first.daysInMonth() - 1);
  const QDate from = std::max(first, range.start());
  const QDate to = std::min(last, range.end());
  return from > to ? 0 : from.daysTo(to) + 1;
}

// A month counted from year 0, so that months compare and subtract.
qint64 monthIndex(QDate date) {
  int year = 0;
  int month = 0;
  int day = 0;
  date.getDate(&year, &month, &day);
  return (year < 0 ? year + 1 : year) * qint64{12} + month - 1;
}

// The range seen month by month. Months strictly between its first and last
// month lie in it whole; only those two need their days counted.
struct MonthSpan {
  explicit MonthSpan(const DateRange& r)
      : range(r),
        empty(r.end() < r.start()),
        first(monthIndex(r.start())),
        last(monthIndex(r.end())) {}

  [[nodiscard]] bool inside(qint64 index) const { return index > first && index < last; }

  DateRange range;
  bool empty;
  qint64 first;
  qint64 last;
};

// Sums month shares exactly and cuts once: a whole month adds its amount as
// it is, so only the shares of partial months need fractions.
class ShareSum {
 public:
  void add(const Decimal& amount, QDate month, const MonthSpan& span) {
    if (span.empty || amount.isZero()) return;
    const qint64 index = monthIndex(month);
    if (index < span.first || index > span.last) return;
    if (span.inside(index)) {
      whole_ += amount;
      return;
    }
    const QDate first = firstOfMonth(month);
    const qint64 days = daysOfMonthIn(first, span.range);
    const int length = first.daysInMonth();
    if (days == length) {
      whole_ += amount;
    } else if (days > 0) {
      Rational share = Rational(amount) * Rational(days) / Rational(length);
      if (partial_) {
        *partial_ += share;
      } else {
        partial_ = std::move(share);
      }
    }
  }

  [[nodiscard]] Decimal result() const {
    if (!partial_) return whole_;
    return (*partial_ + Rational(whole_)).toDecimal(kBudgetPlaces);
  }

 private:
  Decimal whole_;
  std::optional<Rational> partial_;
};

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
  // month, where every whole month adds exactly one: only the range's first
  // and last month can be partial.
  const MonthRule rule = monthRuleOf(period);
  const MonthSpan span(range);
  qint64 wholeMonths = std::max<qint64>(span.last - span.first - 1, 0);
  Rational partial;
  const auto addEdge = [&](QDate first) {
    const qint64 days = daysOfMonthIn(first, range);
    if (days == first.daysInMonth()) {
      ++wholeMonths;
    } else {
      partial += Rational(days) / Rational(first.daysInMonth());
    }
  };
  addEdge(firstOfMonth(range.start()));
  if (span.last != span.first) addEdge(firstOfMonth(range.end()));
  const Rational sum = Rational(limit) * Rational(rule.multiplier) / Rational(rule.months) *
                       (Rational(wholeMonths) + partial);
  return sum.toDecimal(kBudgetPlaces);
}

Decimal recordBudget(const Decimal& amount, QDate month, const DateRange& range) {
  ShareSum sum;
  sum.add(amount, month, MonthSpan(range));
  return sum.result();
}

std::vector<CategoryBudget> categoryBudgets(std::span<const BudgetCategory> categories,
                                            const DateRange& range,
                                            std::span<const BudgetMonthRecord> records) {
  // One pass over the records, summing straight into a slot per distinct
  // category id (a repeated id shares its slot).
  std::unordered_map<qint64, std::size_t> slotOf;
  slotOf.reserve(categories.size());
  for (const BudgetCategory& category : categories) slotOf.try_emplace(category.id, slotOf.size());
  std::vector<ShareSum> sums(slotOf.size());
  std::vector<bool> hasRecords(slotOf.size(), false);
  const MonthSpan span(range);
  for (const BudgetMonthRecord& record : records) {
    const auto slot = slotOf.find(record.categoryId);
    if (slot == slotOf.end()) continue;
    hasRecords[slot->second] = true;
    sums[slot->second].add(record.amount, record.month, span);
  }

  std::vector<CategoryBudget> budgets;
  budgets.reserve(categories.size());
  for (const BudgetCategory& category : categories) {
    const std::size_t slot = slotOf.at(category.id);
    CategoryBudget budget;
    budget.categoryId = category.id;
    budget.name = category.name;
    budget.ownBudget = scaledOwnLimit(category.limit, category.period, range);
    budget.hasOwnLimit = !category.limit.isZero();
    if (hasRecords[slot]) {
      budget.monthBudget = sums[slot].result();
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
