// What the home dashboard shows of the active portfolio's schedules: the
// bills due within the next 30 days or overdue, and the scheduled income and
// expense of this month and the next two. The rules are pure and run on any
// thread; formula amounts are worked out beforehand, on the UI thread,
// through the app-wide amount source (recordScheduleAmounts), so that the
// figures can be computed off it. The page gathers the inputs
// (ui/home/page/schedule_look_ahead_inputs.h).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

class AppLocalizations;
class BaseConverter;
struct Account;

// The upcoming bills card shows at most this many rows.
inline constexpr std::size_t kUpcomingBillRows = 5;

// The local calendar day 30 days after now's: calendar days, so a
// daylight-saving change does not move it.
[[nodiscard]] QDate upcomingBillsEnd(const QDateTime& now);

// The schedules due on or before upcomingBillsEnd (overdue ones included),
// earliest next date first; equal dates keep the list's order.
[[nodiscard]] std::vector<ScheduledTransaction> upcomingBills(std::span<const ScheduledTransaction> schedules,
                                                              const QDateTime& now);

// "In {n}d", "Today" or "{n}d ago", n counted in calendar days.
[[nodiscard]] QString upcomingDueLabel(const AppLocalizations& words, QDate due, QDate today);

// "Mar 2025": the fixed English abbreviation, whatever the language.
[[nodiscard]] QString _monthAbbr(int month, int year);

struct ForecastMonth {
  QString label{};
  Decimal income{};   // the month's deposits, in the base currency
  Decimal expense{};  // the month's withdrawals, in the base currency
  [[nodiscard]] Decimal net() const { return income - expense; }
  friend bool operator==(const ForecastMonth&, const ForecastMonth&) = default;
};

// This month (from today on) and the next two: every posting date of each
// schedule that is not a transfer, worked out on its day (a date that
// cannot be is skipped) and converted from its account's currency by
// `converter`, which records the currencies it took one to one.
[[nodiscard]] std::array<ForecastMonth, 3> _buildForecast(std::span<const ScheduledTransaction> schedules,
                                                          const QDateTime& now, BaseConverter& converter,
                                                          ScheduleAmountSource* source);

// What formula schedules come to on the days the cards ask about, worked out
// beforehand; any other day is not worked out. Read-only once made, so
// safe on any thread.
class RecordedScheduleAmounts final : public ScheduleAmountSource {
 public:
  explicit RecordedScheduleAmounts(std::map<std::pair<qint64, QDate>, ScheduleWorkedOut> amounts)
      : amounts_(std::move(amounts)) {}
  [[nodiscard]] ScheduleWorkedOut workedOut(const ScheduledTransaction& schedule, QDate day) override;
  [[nodiscard]] std::size_t size() const noexcept { return amounts_.size(); }

 private:
  std::map<std::pair<qint64, QDate>, ScheduleWorkedOut> amounts_;
};

// Asks `source` once for each formula schedule's next date and each of its
// posting dates from today through the forecast's last day; a day whose
// working out throws counts as not worked out. Null without a source or
// without a formula schedule.
[[nodiscard]] std::shared_ptr<ScheduleAmountSource> recordScheduleAmounts(
    std::span<const ScheduledTransaction> schedules, const QDateTime& now, ScheduleAmountSource* source);

// The cards' share of the dashboard's snapshot.
struct ScheduleLookAheadInputs {
  std::vector<ScheduledTransaction> schedules{};  // the active portfolio's; empty while loading or failed
  std::map<qint64, QString> payeeNames{};
  std::map<qint64, MoneyStyle> accountStyles{};
  MoneyStyle fallbackStyle{};
  std::shared_ptr<ScheduleAmountSource> amounts{};  // recorded; null without an amount source
};

// One row of the upcoming bills card.
struct UpcomingRow {
  ScheduledTransaction schedule{};
  std::optional<QString> payeeName{};
  QString accountName{};                        // "?" outside the active portfolio
  std::optional<QString> transferAccountName{};  // transfers only; "?" outside the active portfolio
  QDate today{};
  MoneyStyle style{};
  ScheduleWorkedOut workedOut{};  // on the next date
  friend bool operator==(const UpcomingRow&, const UpcomingRow&) = default;
};

struct ScheduleLookAheadFigures {
  std::vector<UpcomingRow> upcoming{};  // the first kUpcomingBillRows bills
  std::array<ForecastMonth, 3> forecast{};
  // Some month has income or expense above zero.
  [[nodiscard]] bool hasForecast() const;
};

[[nodiscard]] ScheduleLookAheadFigures scheduleLookAheadFigures(const ScheduleLookAheadInputs& inputs,
                                                                std::span<const Account> accounts,
                                                                const QDateTime& now, BaseConverter& converter);

}  // namespace pv
