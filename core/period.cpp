// Stored form of a period (one line of text, read back by Period::parse):
//
//   period  := token | custom
//   token   := "TODAY" | "CURRENT_WEEK" | ... (see kPeriodTypes)
//   custom  := "CUSTOM_DATES" ( "|" day? ( "|" day? ( "|" anything )* )? )?
//   day     := integer "-" integer "-" integer   (normalised on reading)
//
// Reading is lenient: a text that starts with "CUSTOM_DATES" is always a
// custom period, a day that does not read is absent, any other text is a
// token and an unknown token means the current year.
#include "core/period.h"
#include "core/internal/int_math.h"

#include <QStringList>
#include <ostream>

namespace pv {

namespace {

struct PeriodTypeInfo {
  PeriodType value;
  const char* token;
  const char* label;
};

using PT = PeriodType;
constexpr PeriodTypeInfo kPeriodTypes[] = {
    {PT::customDates, "CUSTOM_DATES", "Custom Dates"},
    {PT::today, "TODAY", "Today"},
    {PT::currentWeek, "CURRENT_WEEK", "Current Week"},
    {PT::previousWeek, "PREVIOUS_WEEK", "Previous Week"},
    {PT::currentMonth, "CURRENT_MONTH", "Current Month"},
    {PT::previousMonth, "PREVIOUS_MONTH", "Previous Month"},
    {PT::last30Days, "LAST_30_DAYS", "Last 30 Days"},
    {PT::currentQuarter, "CURRENT_QUARTER", "Current Quarter"},
    {PT::previousQuarter, "PREVIOUS_QUARTER", "Previous Quarter"},
    {PT::currentYear, "CURRENT_YEAR", "Current Year"},
    {PT::previousYear, "PREVIOUS_YEAR", "Previous Year"},
    {PT::monthToDate, "MONTH_TO_DATE", "Month To Date"},
    {PT::quarterToDate, "QUARTER_TO_DATE", "Quarter To Date"},
    {PT::yearToDate, "YEAR_TO_DATE", "Year To Date"},
    {PT::allToDate, "ALL_TO_DATE", "All To Date"},
    {PT::allDates, "ALL_DATES", "All Dates"},
    {PT::last12Months, "LAST_12_MONTHS", "Last 12 Months"},
    {PT::currentFiscalYear, "CURRENT_FISCAL_YEAR", "Current Fiscal Year"},
    {PT::previousFiscalYear, "PREVIOUS_FISCAL_YEAR", "Previous Fiscal Year"},
};

constexpr CodedValue<PT> kPeriodCodes[] = {
    {PT::customDates, 0, "customDates"},
    {PT::today, 1, "today"},
    {PT::currentWeek, 2, "currentWeek"},
    {PT::previousWeek, 3, "previousWeek"},
    {PT::currentMonth, 4, "currentMonth"},
    {PT::previousMonth, 5, "previousMonth"},
    {PT::last30Days, 6, "last30Days"},
    {PT::currentQuarter, 7, "currentQuarter"},
    {PT::previousQuarter, 8, "previousQuarter"},
    {PT::currentYear, 9, "currentYear"},
    {PT::previousYear, 10, "previousYear"},
    {PT::monthToDate, 11, "monthToDate"},
    {PT::quarterToDate, 12, "quarterToDate"},
    {PT::yearToDate, 13, "yearToDate"},
    {PT::allToDate, 14, "allToDate"},
    {PT::allDates, 15, "allDates"},
    {PT::last12Months, 16, "last12Months"},
    {PT::currentFiscalYear, 17, "currentFiscalYear"},
    {PT::previousFiscalYear, 18, "previousFiscalYear"},
};

const PeriodTypeInfo& infoOf(PeriodType type) {
  return kPeriodTypes[static_cast<std::size_t>(type)];
}

// Keeps every intermediate Julian day number far inside 64 bits.
constexpr qint64 kMaxYear = 10'000'000;


// Julian day number of the first of month (1 to 12) of an astronomical year.
qint64 julianDayOfFirst(qint64 year, qint64 month) {
  const qint64 a = (14 - month) / 12;
  const qint64 y = year + 4800 - a;
  const qint64 m = month + 12 * a - 3;
  return 1 + (153 * m + 2) / 5 + 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) -
         32045;
}

// A decimal integer: an optional sign and ASCII digits, nothing else.
std::optional<qint64> readInteger(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    // Anything this large is no date part; stop before it could overflow.
    if (value > 100'000'000'000'000) return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

std::optional<QDate> readDay(QStringView piece) {
  // A leading minus is the year's own (dayText writes -1-12-31), not a separator.
  const bool negativeYear = piece.startsWith(u'-');
  const QList<QStringView> parts = (negativeYear ? piece.mid(1) : piece).split(u'-');
  if (parts.size() != 3) return std::nullopt;
  if (negativeYear && parts[0].startsWith(u'+')) return std::nullopt;
  const auto year = readInteger(parts[0]);
  const auto month = readInteger(parts[1]);
  const auto day = readInteger(parts[2]);
  if (!year || !month || !day) return std::nullopt;
  const QDate date = dateFromParts(negativeYear ? -*year : *year, *month, *day);
  if (!date.isValid()) return std::nullopt;
  return date;
}

QDate lastDayOfMonth(qint64 year, qint64 month) { return dateFromParts(year, month + 1, 0); }

DateRange fiscalYear(QDate today, int fiscalMonth, int fiscalDay, int offset) {
  const qint64 y = yearOf(today);
  const qint64 base = today < dateFromParts(y, fiscalMonth, fiscalDay) ? y - 1 : y;
  return {dateFromParts(base + offset, fiscalMonth, fiscalDay),
          dateFromParts(base + offset + 1, fiscalMonth, fiscalDay).addDays(-1)};
}

}  // namespace

QDate dateFromParts(qint64 year, qint64 month, qint64 day) {
  constexpr qint64 kMaxDays = 400 * kMaxYear;
  if (year < -kMaxYear || year > kMaxYear || month < -12 * kMaxYear || month > 12 * kMaxYear ||
      day < -kMaxDays || day > kMaxDays) {
    return {};
  }
  const qint64 y = year + floorDiv(month - 1, 12);
  const qint64 m = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
  if (y < -kMaxYear || y > kMaxYear) return {};
  const qint64 jd = julianDayOfFirst(y, m) + day - 1;
  if (jd < julianDayOfFirst(-kMaxYear, 1) || jd >= julianDayOfFirst(kMaxYear + 1, 1)) return {};
  return QDate::fromJulianDay(jd);
}

qint64 yearOf(QDate date) {
  const int y = date.year();
  return y < 0 ? y + 1 : y;
}

QString dayText(QDate date) {
  return QStringLiteral("%1-%2-%3")
      .arg(yearOf(date))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

qint64 DateRange::numberOfMonths() const {
  return (yearOf(end_) - yearOf(start_)) * 12 + end_.month() - start_.month() + 1;
}

QString DateRange::toString() const {
  return dayText(start_) + QStringLiteral("..") + dayText(end_);
}

void PrintTo(const DateRange& range, std::ostream* os) { *os << range.toString().toStdString(); }

template <>
std::span<const CodedValue<PeriodType>> codedValues() {
  return kPeriodCodes;
}

QString periodToken(PeriodType type) { return QString::fromLatin1(infoOf(type).token); }

QString periodLabel(PeriodType type) { return QString::fromLatin1(infoOf(type).label); }

PeriodType periodTypeFromToken(QStringView token) {
  for (const PeriodTypeInfo& info : kPeriodTypes) {
    if (token == QLatin1StringView(info.token)) return info.value;
  }
  return PeriodType::currentYear;
}

std::optional<int> averageMonths(PeriodType type, QDate today) {
  switch (type) {
    case PT::today:
    case PT::currentWeek:
    case PT::previousWeek:
    case PT::currentMonth:
    case PT::previousMonth:
      return 1;
    case PT::last30Days:
      // On the 30th and 31st the thirty days lie in one month.
      return today.day() < 30 ? 2 : 1;
    case PT::currentQuarter:
    case PT::previousQuarter:
      return 3;
    case PT::last12Months:
    case PT::currentYear:
    case PT::previousYear:
    case PT::currentFiscalYear:
    case PT::previousFiscalYear:
      return 12;
    case PT::customDates:
    case PT::monthToDate:
    case PT::quarterToDate:
    case PT::yearToDate:
    case PT::allToDate:
    case PT::allDates:
      break;
  }
  return std::nullopt;
}

DateRange Period::resolve(QDate today, const PeriodContext& context) const {
  const qint64 y = yearOf(today);
  const int m = today.month();
  const int d = today.day();
  const int w = today.dayOfWeek();
  const int q0 = (m - 1) / 3 * 3 + 1;
  switch (type_) {
    case PT::customDates:
      return {customStart_.value_or(today), customEnd_.value_or(today)};
    case PT::today:
      return {today, today};
    case PT::currentWeek: {
      const QDate monday = today.addDays(1 - w);
      return {monday, monday.addDays(6)};
    }
    case PT::previousWeek: {
      const QDate monday = today.addDays(-(w + 6));
      return {monday, monday.addDays(6)};
    }
    case PT::currentMonth:
      return {dateFromParts(y, m, 1), lastDayOfMonth(y, m)};
    case PT::previousMonth:
      return {dateFromParts(y, m - 1, 1), lastDayOfMonth(y, m - 1)};
    case PT::last30Days:
      return {today.addDays(-29), today};
    case PT::currentQuarter:
      return {dateFromParts(y, q0, 1), lastDayOfMonth(y, q0 + 2)};
    case PT::previousQuarter:
      return {dateFromParts(y, q0 - 3, 1), lastDayOfMonth(y, q0 - 1)};
    case PT::currentYear:
      return {dateFromParts(y, 1, 1), dateFromParts(y, 12, 31)};
    case PT::previousYear:
      return {dateFromParts(y - 1, 1, 1), dateFromParts(y - 1, 12, 31)};
    case PT::monthToDate:
      return {dateFromParts(y, m, 1), today};
    case PT::quarterToDate:
      return {dateFromParts(y, q0, 1), today};
    case PT::yearToDate:
      return {dateFromParts(y, 1, 1), today};
    case PT::allToDate:
      return {context.firstTxDate.value_or(today), today};
    case PT::allDates:
      return {context.firstTxDate.value_or(today), context.lastTxDate.value_or(today)};
    case PT::last12Months: {
      // A year before 29 February is taken from the 28th, so the range starts 1 March.
      const int day = (m == 2 && d == 29) ? 28 : d;
      return {dateFromParts(y - 1, m, day).addDays(1), today};
    }
    case PT::currentFiscalYear:
      return fiscalYear(today, context.fiscalMonth, context.fiscalDay, 0);
    case PT::previousFiscalYear:
      return fiscalYear(today, context.fiscalMonth, context.fiscalDay, -1);
  }
  return {today, today};  // unreachable for declared types
}

QString Period::serialize() const {
  if (type_ != PT::customDates) return periodToken(type_);
  const auto text = [](const std::optional<QDate>& date) {
    return date ? dayText(*date) : QString();
  };
  return periodToken(PT::customDates) + u'|' + text(customStart_) + u'|' + text(customEnd_);
}

Period Period::parse(QStringView text) {
  if (!text.startsWith(QLatin1StringView("CUSTOM_DATES"))) {
    return Period(periodTypeFromToken(text));
  }
  const QList<QStringView> pieces = text.split(u'|');
  std::optional<QDate> start;
  std::optional<QDate> end;
  if (pieces.size() >= 2) start = readDay(pieces[1]);
  if (pieces.size() >= 3) end = readDay(pieces[2]);
  return Period(PT::customDates, start, end);
}

}  // namespace pv
