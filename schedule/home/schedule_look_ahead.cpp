#include "schedule/home/schedule_look_ahead.h"

#include <algorithm>
#include <set>

#include "app/text/app_localizations.h"
#include "core/calendar_days.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "database/tables/accounts_table.h"
#include "reports/conversion/base_converter.h"

namespace pv {
namespace {

QDate todayOf(const QDateTime& now) { return now.toLocalTime().date(); }

// The last day of the month two months after today's.
QDate forecastEnd(QDate today) { return QDate(today.year(), today.month(), 1).addMonths(3).addDays(-1); }

QList<QDate> postingDatesThrough(const ScheduledTransaction& schedule, QDate through) {
  return scheduledPostingDates(schedule.anchorDate, fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode)),
                               schedule.nextDate, through,
                               PostingLimits{.remainingPayments = schedule.remainingPayments,
                                             .endDate = schedule.endDate});
}

TransactionType typeOf(const ScheduledTransaction& schedule) {
  return fromCode<TransactionType>(static_cast<int>(schedule.type));
}

}  // namespace

QDate upcomingBillsEnd(const QDateTime& now) { return todayOf(now).addDays(30); }

std::vector<ScheduledTransaction> upcomingBills(std::span<const ScheduledTransaction> schedules,
                                                const QDateTime& now) {
  const QDate end = upcomingBillsEnd(now);
  std::vector<ScheduledTransaction> due;
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.nextDate <= end) due.push_back(schedule);
  }
  std::stable_sort(due.begin(), due.end(), [](const ScheduledTransaction& a, const ScheduledTransaction& b) {
    return a.nextDate < b.nextDate;
  });
  return due;
}

QString upcomingDueLabel(const AppLocalizations& words, QDate due, QDate today) {
  const qint64 days = calendarDaysBetween(today, due);
  if (days > 0) return words.dashDueInDays(static_cast<int>(days));
  if (days == 0) return QStringLiteral("Today");
  return words.commonAgoDays(static_cast<int>(-days));
}

QString _monthAbbr(int month, int year) {
  static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QString name = month >= 1 && month <= 12 ? QString::fromLatin1(kNames[month - 1]) : QString();
  return name + QLatin1Char(' ') + QString::number(year);
}

std::array<ForecastMonth, 3> _buildForecast(std::span<const ScheduledTransaction> schedules, const QDateTime& now,
                                            BaseConverter& converter, ScheduleAmountSource* source) {
  const QDate today = todayOf(now);
  const QDate end = forecastEnd(today);
  // Each schedule's dates once; the months then walk them in list order.
  std::vector<QList<QDate>> dates;
  dates.reserve(schedules.size());
  for (const ScheduledTransaction& schedule : schedules) {
    dates.push_back(typeOf(schedule) == TransactionType::transfer ? QList<QDate>() : postingDatesThrough(schedule, end));
  }
  std::array<ForecastMonth, 3> months;
  const QDate firstMonth(today.year(), today.month(), 1);
  for (std::size_t m = 0; m < months.size(); ++m) {
    const QDate first = firstMonth.addMonths(static_cast<int>(m));
    const QDate last = first.addMonths(1).addDays(-1);
    ForecastMonth& month = months[m];
    month.label = _monthAbbr(first.month(), first.year());
    for (std::size_t s = 0; s < schedules.size(); ++s) {
      const ScheduledTransaction& schedule = schedules[s];
      for (const QDate date : dates[s]) {
        if (date < today || date < first) continue;
        if (date > last) break;
        const ScheduleWorkedOut worked = scheduleAmountOn(schedule, date, source);
        if (!worked.amount.has_value()) continue;
        const Decimal amount = converter.toBase(*worked.amount, schedule.accountId);
        if (typeOf(schedule) == TransactionType::deposit) {
          month.income = month.income + amount;
        } else {
          month.expense = month.expense + amount;
        }
      }
    }
  }
  return months;
}

ScheduleWorkedOut RecordedScheduleAmounts::workedOut(const ScheduledTransaction& schedule, QDate day) {
  const auto found = amounts_.find({schedule.id, day});
  return found == amounts_.end() ? ScheduleWorkedOut::notCalculable() : found->second;
}

std::shared_ptr<ScheduleAmountSource> recordScheduleAmounts(std::span<const ScheduledTransaction> schedules,
                                                            const QDateTime& now, ScheduleAmountSource* source) {
  if (source == nullptr) return nullptr;
  const QDate today = todayOf(now);
  const QDate end = forecastEnd(today);
  std::map<std::pair<qint64, QDate>, ScheduleWorkedOut> amounts;
  bool anyFormula = false;
  const auto record = [&](const ScheduledTransaction& schedule, QDate day) {
    if (amounts.contains({schedule.id, day})) return;
    ScheduleWorkedOut worked = ScheduleWorkedOut::notCalculable();
    try {
      worked = source->workedOut(schedule, day);
    } catch (...) {
      // Not worked out: the card shows "—" and the forecast skips the day.
    }
    amounts.emplace(std::pair(schedule.id, day), std::move(worked));
  };
  for (const ScheduledTransaction& schedule : schedules) {
    if (!scheduleHasFormula(schedule)) continue;
    anyFormula = true;
    record(schedule, schedule.nextDate);
    if (typeOf(schedule) == TransactionType::transfer) continue;
    for (const QDate date : postingDatesThrough(schedule, end)) {
      if (date >= today) record(schedule, date);
    }
  }
  if (!anyFormula) return nullptr;
  return std::make_shared<RecordedScheduleAmounts>(std::move(amounts));
}

bool ScheduleLookAheadFigures::hasForecast() const {
  const Decimal zero;
  return std::any_of(forecast.begin(), forecast.end(),
                     [&zero](const ForecastMonth& month) { return month.income > zero || month.expense > zero; });
}

ScheduleLookAheadFigures scheduleLookAheadFigures(const ScheduleLookAheadInputs& inputs,
                                                  std::span<const Account> accounts, const QDateTime& now,
                                                  BaseConverter& converter) {
  ScheduleLookAheadFigures figures;
  std::map<qint64, QString> accountNames;
  for (const Account& account : accounts) accountNames.emplace(account.id, account.name);
  const auto accountName = [&accountNames](std::optional<qint64> id) {
    const auto found = id.has_value() ? accountNames.find(*id) : accountNames.end();
    return found == accountNames.end() ? QStringLiteral("?") : found->second;
  };
  const QDate today = todayOf(now);
  std::vector<ScheduledTransaction> bills = upcomingBills(inputs.schedules, now);
  if (bills.size() > kUpcomingBillRows) bills.resize(kUpcomingBillRows);
  for (ScheduledTransaction& bill : bills) {
    UpcomingRow row;
    if (bill.payeeId.has_value()) {
      const auto payee = inputs.payeeNames.find(*bill.payeeId);
      if (payee != inputs.payeeNames.end()) row.payeeName = payee->second;
    }
    row.accountName = accountName(bill.accountId);
    if (typeOf(bill) == TransactionType::transfer) row.transferAccountName = accountName(bill.transferAccountId);
    row.today = today;
    const auto style = inputs.accountStyles.find(bill.accountId);
    row.style = style == inputs.accountStyles.end() ? inputs.fallbackStyle : style->second;
    row.workedOut = scheduleAmountOn(bill, bill.nextDate, inputs.amounts.get());
    row.schedule = std::move(bill);
    figures.upcoming.push_back(std::move(row));
  }
  figures.forecast = _buildForecast(inputs.schedules, now, converter, inputs.amounts.get());
  return figures;
}

}  // namespace pv
