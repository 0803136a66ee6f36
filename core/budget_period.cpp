#include "core/budget_period.h"

namespace pv {

namespace {

using BP = BudgetPeriod;

constexpr CodedValue<BP> kBudgetPeriodCodes[] = {
    {BP::oneWeek, 1, "oneWeek"},         {BP::twoWeeks, 2, "twoWeeks"},
    {BP::oneMonth, 3, "oneMonth"},       {BP::twoMonths, 4, "twoMonths"},
    {BP::threeMonths, 5, "threeMonths"}, {BP::fourMonths, 6, "fourMonths"},
    {BP::sixMonths, 7, "sixMonths"},     {BP::nineMonths, 8, "nineMonths"},
    {BP::oneYear, 9, "oneYear"},         {BP::halfMonth, 10, "halfMonth"},
};

struct Labels {
  const char16_t* label;
  const char16_t* shortLabel;
};

constexpr Labels kLabels[] = {
    {u"Weekly", u"wk"},          {u"Every 2 weeks", u"2wk"},
    {u"Monthly", u"mo"},         {u"Every 2 months", u"2mo"},
    {u"Quarterly", u"qtr"},      {u"Every 4 months", u"4mo"},
    {u"Every 6 months", u"6mo"}, {u"Every 9 months", u"9mo"},
    {u"Yearly", u"yr"},          {u"Twice a month", u"\u00BDmo"},
};

const Labels& labelsOf(BudgetPeriod period) { return kLabels[static_cast<std::size_t>(period)]; }

// The block of n months counted from January that holds today.
DateRange monthBlock(QDate today, int months) {
  const qint64 y = yearOf(today);
  const int first = (today.month() - 1) / months * months + 1;
  return {dateFromParts(y, first, 1), dateFromParts(y, first + months, 0)};
}

}  // namespace

template <>
std::span<const CodedValue<BudgetPeriod>> codedValues() {
  return kBudgetPeriodCodes;
}

template <>
BudgetPeriod fromCode(int code) {
  return fromCodeOr(code, BP::oneMonth);
}

BudgetPeriod budgetPeriodOf(std::optional<int> code) {
  return code ? fromCode<BudgetPeriod>(*code) : BP::oneMonth;
}

QString budgetPeriodLabel(BudgetPeriod period) {
  return QString::fromUtf16(labelsOf(period).label);
}

QString budgetPeriodShortLabel(BudgetPeriod period) {
  return QString::fromUtf16(labelsOf(period).shortLabel);
}

QString toString(BudgetPeriod period) {
  const std::string_view name = enumName(period);
  return QStringLiteral("BudgetPeriod.") +
         QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

DateRange currentWindow(BudgetPeriod period, QDate today) {
  const qint64 y = yearOf(today);
  switch (period) {
    case BP::oneWeek: {
      const QDate monday = today.addDays(1 - today.dayOfWeek());
      return {monday, monday.addDays(6)};
    }
    case BP::twoWeeks: {
      const qint64 n = dateFromParts(y, 1, 1).daysTo(today);
      const qint64 k = n / 14 * 14;
      return {dateFromParts(y, 1, k + 1), dateFromParts(y, 1, k + 14)};
    }
    case BP::halfMonth:
      if (today.day() <= 15)
        return {dateFromParts(y, today.month(), 1), dateFromParts(y, today.month(), 15)};
      return {dateFromParts(y, today.month(), 16), dateFromParts(y, today.month() + 1, 0)};
    case BP::oneMonth:
      return monthBlock(today, 1);
    case BP::twoMonths:
      return monthBlock(today, 2);
    case BP::threeMonths:
      return monthBlock(today, 3);
    case BP::fourMonths:
      return monthBlock(today, 4);
    case BP::sixMonths:
      return monthBlock(today, 6);
    case BP::nineMonths:
      return monthBlock(today, 9);
    case BP::oneYear:
      return monthBlock(today, 12);
  }
  return monthBlock(today, 1);  // unreachable for declared periods
}

}  // namespace pv
