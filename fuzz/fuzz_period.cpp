// Period text: Period::parse of any stored text, its round trip through
// serialize, and the ranges it resolves to.
// The text is up to three lines: the stored period; the day taken as today
// (year-month-day, read as a custom date is read; 2024-03-31 when it does not
// read or lies beyond a hundred thousand years); the fiscal year's start as
// month-day (reduced to 1..12 and 1..31, what the settings offer). The marks
// and places bytes are not used; flag 1 gives the document transaction dates
// around today (flag 2: the earliest after the latest).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "core/period.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::DateRange;
using pv::Period;
using pv::PeriodType;
using pv::fuzz::check;

constexpr qint64 kTodayYears = 100'000;

QDate todayFrom(QStringView line) {
  const std::optional<QDate> day = Period::parse(QStringLiteral("CUSTOM_DATES|") + line.toString()).customStart();
  if (!day || std::llabs(pv::yearOf(*day)) > kTodayYears) return QDate(2024, 3, 31);
  return *day;
}

pv::PeriodContext contextFrom(QStringView line, QDate today, const pv::fuzz::FuzzInput& in) {
  pv::PeriodContext context;
  const QList<QStringView> parts = line.split(u'-');
  const int month = parts.size() >= 1 ? parts[0].toInt() : 1;
  const int day = parts.size() >= 2 ? parts[1].toInt() : 1;
  context.fiscalMonth = 1 + std::abs(month % 12);
  context.fiscalDay = 1 + std::abs(day % 31);
  if (in.flag(1)) {
    context.firstTxDate = today.addDays(-400);
    context.lastTxDate = today.addDays(20);
  }
  if (in.flag(2)) {
    context.firstTxDate = today.addDays(30);
    context.lastTxDate = today.addDays(-30);
  }
  return context;
}

void checkRange(const Period& period, QDate today, const pv::PeriodContext& context, const QString& shown) {
  const DateRange range = period.resolve(today, context);
  check(range == period.resolve(today, context), "resolve is not deterministic", shown);
  check(range.start().isValid() && range.end().isValid(), "an invalid day in the range", shown);
  const PeriodType type = period.type();
  if (type == PeriodType::customDates) {
    check(range.start() == period.customStart().value_or(today) && range.end() == period.customEnd().value_or(today),
          "a custom range is not its dates", shown);
    return;
  }
  const bool inverted = context.firstTxDate && (*context.firstTxDate > today || *context.firstTxDate > *context.lastTxDate);
  if ((type == PeriodType::allToDate || type == PeriodType::allDates) && inverted) return;
  check(range.start() <= range.end(), "the range ends before it starts", shown + u' ' + range.toString());
  switch (type) {
    case PeriodType::previousWeek:
    case PeriodType::previousMonth:
    case PeriodType::previousQuarter:
    case PeriodType::previousYear:
    case PeriodType::previousFiscalYear:
      check(range.end() < today, "a previous period reaches today", shown + u' ' + range.toString());
      if (type == PeriodType::previousFiscalYear) {
        check(range.end().addDays(1) == Period(PeriodType::currentFiscalYear).resolve(today, context).start(),
              "the previous fiscal year does not end the day before the current one", shown);
      }
      break;
    case PeriodType::allDates:
      break;
    default:
      check(range.contains(today), "a current period does not hold today", shown + u' ' + range.toString());
      break;
  }
  qint64 days = range.numberOfDays();
  switch (type) {
    case PeriodType::today: check(days == 1, "today is not one day", shown); break;
    case PeriodType::currentWeek:
    case PeriodType::previousWeek: check(days == 7, "a week is not seven days", shown); break;
    case PeriodType::last30Days: check(days == 30, "the last 30 days are not 30", shown); break;
    case PeriodType::currentYear:
    case PeriodType::previousYear:
    case PeriodType::last12Months:
    case PeriodType::currentFiscalYear:
    case PeriodType::previousFiscalYear:
      check(days >= 364 && days <= 367, "a year is not about a year long", shown + u' ' + range.toString());
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const QList<QStringView> lines = QStringView(in.text).split(u'\n');
    const QStringView stored = lines[0];
    const Period period = Period::parse(stored);
    check(period == Period::parse(stored), "parse is not deterministic", in.text);
    const QString text = period.serialize();
    check(text == period.serialize(), "serialize is not deterministic", text);
    const Period back = Period::parse(text);
    check(back == period, "the stored text does not read back as the period", in.text + QStringLiteral(" -> ") + text);
    check(back.serialize() == text, "the stored text changes on a second round", text);
    if (period.type() != PeriodType::customDates) {
      check(text == pv::periodToken(period.type()), "a token period is not stored as its token", text);
    }

    const QDate today = todayFrom(lines.size() > 1 ? lines[1] : QStringView());
    const pv::PeriodContext context = contextFrom(lines.size() > 2 ? lines[2] : QStringView(), today, in);
    const QString shown = text + QStringLiteral(" on ") + pv::dayText(today);
    checkRange(period, today, context, shown);
    // Every type on the same day, so short inputs reach them all.
    for (const auto& coded : pv::codedValues<PeriodType>()) {
      checkRange(Period(coded.value), today, context, pv::periodToken(coded.value) + QStringLiteral(" on ") + pv::dayText(today));
    }
  });
  return 0;
}
