#include "schedule/home/schedule_look_ahead.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/tables/accounts_table.h"
#include "reports/conversion/base_converter.h"
#include "schedule/tests/dashboard_rows.h"

namespace pv {
namespace {

using testing::dec;
using testsupport::lookAheadAccount;
using testsupport::schedule;
using testsupport::utcAt;

const char* const kZones[] = {"UTC", "Europe/Berlin"};

BaseConverter converterFor(std::span<const Account> accounts, std::optional<qint64> base,
                           std::vector<FxRate> rates = {}) {
  return BaseConverter::forAccounts(accounts, base, std::nullopt, rates, SameCurrencyIds{});
}

TEST(UpcomingBills, TheWindowIsThirtyCalendarDaysFromTodayInTheLocalZone) {
  struct Case {
    const char* zone;
    QDateTime now;
    QDate end;
  };
  // 30 × 24 hours from 23:30 on 14 March in Berlin would cross the spring
  // change into 14 April; thirty calendar days end on 13 April.
  const Case cases[] = {
      {"UTC", utcAt(2026, 3, 14, 22, 30), QDate(2026, 4, 13)},
      {"Europe/Berlin", utcAt(2026, 3, 14, 22, 30), QDate(2026, 4, 13)},
      {"UTC", utcAt(2026, 3, 14, 23, 30), QDate(2026, 4, 13)},
      {"Europe/Berlin", utcAt(2026, 3, 14, 23, 30), QDate(2026, 4, 14)},
      {"Europe/Berlin", utcAt(2026, 10, 10, 22, 30), QDate(2026, 11, 10)},
      {"UTC", utcAt(2026, 12, 15, 12), QDate(2027, 1, 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " " << c.now.toString(Qt::ISODate).toStdString());
    const testing::ScopedLocalZone zone(c.zone);
    EXPECT_EQ(upcomingBillsEnd(c.now), c.end);
  }
}

TEST(UpcomingBills, TakesTheOverdueAndThoseDueWithinThirtyDaysEarliestFirst) {
  for (const char* zoneId : kZones) {
    SCOPED_TRACE(zoneId);
    const testing::ScopedLocalZone zone(zoneId);
    const QDateTime now = utcAt(2026, 3, 15, 12);
    const QDate today(2026, 3, 15);
    const auto due = [&](qint64 id, int days) {
      return schedule(id, 1, TransactionType::withdrawal, "10", FrequencyType::oneMonth, today.addDays(days));
    };
    const std::vector<ScheduledTransaction> schedules = {due(1, 30), due(2, 31), due(3, 0), due(4, -40),
                                                         due(5, 30), due(6, 400)};
    std::vector<qint64> ids;
    for (const ScheduledTransaction& each : upcomingBills(schedules, now)) ids.push_back(each.id);
    EXPECT_EQ(ids, (std::vector<qint64>{4, 3, 1, 5}));
  }
}

TEST(UpcomingBills, TheDueLabelCountsCalendarDays) {
  const std::shared_ptr<const AppLocalizations> words = StateContainer().read(liveCatalogueProvider);
  const struct {
    QDate due;
    QDate today;
    const char* label;
  } cases[] = {
      {QDate(2026, 3, 15), QDate(2026, 3, 15), "Today"},
      {QDate(2026, 3, 16), QDate(2026, 3, 15), "In 1d"},
      {QDate(2026, 4, 14), QDate(2026, 3, 15), "In 30d"},  // across the spring change
      {QDate(2026, 2, 3), QDate(2026, 3, 15), "40d ago"},
      {QDate(2025, 12, 31), QDate(2026, 1, 1), "1d ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upcomingDueLabel(*words, c.due, c.today), QString::fromLatin1(c.label));
  }
}

TEST(UpcomingBills, MonthLabelsAreTheFixedEnglishAbbreviations) {
  const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(_monthAbbr(month, 2025), QString::fromLatin1(names[month - 1]) + QStringLiteral(" 2025"));
  }
}

// Answers every formula schedule with its amount doubled, except on the
// days it is told to fail or to throw; counts what it is asked.
class CountingSource final : public ScheduleAmountSource {
 public:
  ScheduleWorkedOut workedOut(const ScheduledTransaction& schedule, QDate day) override {
    ++asked[{schedule.id, day}];
    if (throwOn.contains(day)) throw std::runtime_error("unexpected");
    if (failOn.contains(day)) return ScheduleWorkedOut::notCalculable();
    return ScheduleWorkedOut{.amount = schedule.amount + schedule.amount, .fromFormula = true};
  }
  std::map<std::pair<qint64, QDate>, int> asked;
  std::set<QDate> failOn;
  std::set<QDate> throwOn;
};

TEST(Forecast, CountsEachMonthsPostingDatesFromTodayOnAndLeavesTransfersOut) {
  for (const char* zoneId : kZones) {
    SCOPED_TRACE(zoneId);
    const testing::ScopedLocalZone zone(zoneId);
    const QDateTime now = utcAt(2026, 5, 20, 12);
    const std::vector<Account> accounts = {lookAheadAccount(1, std::nullopt), lookAheadAccount(2, std::nullopt)};
    // Weekly from the 6th: the 6th and the 13th are before today.
    ScheduledTransaction weekly =
        schedule(1, 1, TransactionType::withdrawal, "10", FrequencyType::oneWeek, QDate(2026, 5, 6));
    // Monthly income that ends within June.
    ScheduledTransaction salary =
        schedule(2, 1, TransactionType::deposit, "1000", FrequencyType::oneMonth, QDate(2026, 4, 25), QDate(2026, 5, 25));
    salary.endDate = QDate(2026, 6, 30);
    ScheduledTransaction transfer =
        schedule(3, 1, TransactionType::transfer, "500", FrequencyType::oneWeek, QDate(2026, 5, 21));
    transfer.transferAccountId = 2;
    // An unknown type counts as a withdrawal, an unknown frequency as monthly.
    ScheduledTransaction odd = schedule(4, 2, TransactionType::withdrawal, "1", FrequencyType::oneMonth, QDate(2026, 6, 1));
    odd.type = 99;
    odd.frequencyCode = 99;
    const std::vector<ScheduledTransaction> schedules = {weekly, salary, transfer, odd};
    BaseConverter converter = converterFor(accounts, std::nullopt);
    const std::array<ForecastMonth, 3> months = _buildForecast(schedules, now, converter, nullptr);
    EXPECT_EQ(months[0], (ForecastMonth{QStringLiteral("May 2026"), dec("1000"), dec("20")}));  // 20th, 27th
    EXPECT_EQ(months[1], (ForecastMonth{QStringLiteral("Jun 2026"), dec("1000"), dec("41")}));  // 3, 10, 17, 24
    EXPECT_EQ(months[2], (ForecastMonth{QStringLiteral("Jul 2026"), dec("0"), dec("51")}));    // 1 … 29
    EXPECT_TRUE(converter.fallbackCurrencies().empty());
  }
}

TEST(Forecast, DecemberRunsIntoTheNextYear) {
  for (const char* zoneId : kZones) {
    SCOPED_TRACE(zoneId);
    const testing::ScopedLocalZone zone(zoneId);
    const std::vector<Account> accounts = {lookAheadAccount(1, std::nullopt)};
    const std::vector<ScheduledTransaction> schedules = {
        schedule(1, 1, TransactionType::deposit, "5", FrequencyType::oneMonth, QDate(2026, 12, 31))};
    BaseConverter converter = converterFor(accounts, std::nullopt);
    const std::array<ForecastMonth, 3> months = _buildForecast(schedules, utcAt(2026, 12, 10, 12), converter, nullptr);
    EXPECT_EQ(months[0], (ForecastMonth{QStringLiteral("Dec 2026"), dec("5"), dec("0")}));
    EXPECT_EQ(months[1], (ForecastMonth{QStringLiteral("Jan 2027"), dec("5"), dec("0")}));
    EXPECT_EQ(months[2], (ForecastMonth{QStringLiteral("Feb 2027"), dec("5"), dec("0")}));  // the 28th
  }
}

TEST(Forecast, TheMonthsStartFromTheLocalDay) {
  // 23:30 on New Year's Eve in UTC is already January in Berlin.
  const struct {
    const char* zone;
    const char* labels[3];
  } cases[] = {{"UTC", {"Dec 2026", "Jan 2027", "Feb 2027"}}, {"Europe/Berlin", {"Jan 2027", "Feb 2027", "Mar 2027"}}};
  const std::vector<Account> accounts = {lookAheadAccount(1, std::nullopt)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const testing::ScopedLocalZone zone(c.zone);
    BaseConverter converter = converterFor(accounts, std::nullopt);
    const std::array<ForecastMonth, 3> months = _buildForecast({}, utcAt(2026, 12, 31, 23, 30), converter, nullptr);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(months[static_cast<std::size_t>(m)].label, QString::fromLatin1(c.labels[m]));
  }
}

TEST(Forecast, ConvertsIntoTheBaseAndRecordsTheCurrenciesTakenOneToOne) {
  const std::vector<Account> accounts = {lookAheadAccount(1, 1), lookAheadAccount(2, 2), lookAheadAccount(3, 3)};
  const QDate on(2026, 5, 25);
  const std::vector<ScheduledTransaction> schedules = {
      schedule(1, 3, TransactionType::withdrawal, "7", FrequencyType::once, on),   // no GBP rate
      schedule(2, 2, TransactionType::withdrawal, "10", FrequencyType::once, on),  // EUR at 2
      schedule(3, 1, TransactionType::deposit, "100", FrequencyType::once, on),
  };
  const std::vector<FxRate> rates = {FxRate{2, 1, dec("2"), QDate(2026, 5, 1)}};
  BaseConverter converter = converterFor(accounts, 1, rates);
  const std::array<ForecastMonth, 3> months = _buildForecast(schedules, utcAt(2026, 5, 20, 12), converter, nullptr);
  EXPECT_EQ(months[0].expense, dec("27"));
  EXPECT_EQ(months[0].income, dec("100"));
  EXPECT_EQ(converter.fallbackCurrencies(), std::vector<qint64>{3});

  // Without a base currency the amounts add up as they are.
  BaseConverter unconverted = converterFor(accounts, std::nullopt, rates);
  EXPECT_EQ(_buildForecast(schedules, utcAt(2026, 5, 20, 12), unconverted, nullptr)[0].expense, dec("17"));
  EXPECT_TRUE(unconverted.fallbackCurrencies().empty());
}

TEST(Forecast, FormulaAmountsAreWorkedOutOncePerDateAndADateThatFailsIsSkipped) {
  const QDateTime now = utcAt(2026, 5, 20, 12);
  const std::vector<Account> accounts = {lookAheadAccount(1, std::nullopt)};
  ScheduledTransaction formula =
      schedule(1, 1, TransactionType::withdrawal, "10", FrequencyType::oneWeek, QDate(2026, 5, 6), QDate(2026, 5, 13));
  formula.amountExpression = QStringLiteral("Balance(\"Account 1\")");
  const ScheduledTransaction fixed =
      schedule(2, 1, TransactionType::deposit, "3", FrequencyType::oneMonth, QDate(2026, 5, 22));
  const std::vector<ScheduledTransaction> schedules = {formula, fixed};

  CountingSource source;
  source.failOn = {QDate(2026, 6, 3)};
  source.throwOn = {QDate(2026, 6, 10)};
  const std::shared_ptr<ScheduleAmountSource> recorded = recordScheduleAmounts(schedules, now, &source);
  ASSERT_NE(recorded, nullptr);
  // The overdue next date (for the bills card) and the 20th to 29 July, each
  // asked once; the fixed schedule never.
  std::set<QDate> days;
  for (const auto& [key, count] : source.asked) {
    EXPECT_EQ(key.first, 1);
    EXPECT_EQ(count, 1) << key.second.toString(Qt::ISODate).toStdString();
    days.insert(key.second);
  }
  EXPECT_EQ(days.size(), 12u);
  EXPECT_TRUE(days.contains(QDate(2026, 5, 13)));
  EXPECT_FALSE(days.contains(QDate(2026, 5, 6)));

  BaseConverter converter = converterFor(accounts, std::nullopt);
  std::array<ForecastMonth, 3> months = _buildForecast(schedules, now, converter, recorded.get());
  EXPECT_EQ(months[0].expense, dec("40"));  // 20th and 27th at 20 each
  EXPECT_EQ(months[1].expense, dec("40"));  // the 3rd fails and the 10th threw
  EXPECT_EQ(months[2].expense, dec("100"));
  EXPECT_EQ(months[0].income, dec("3"));

  // Without a source a formula adds nothing and the bills card has no amount.
  EXPECT_EQ(recordScheduleAmounts(schedules, now, nullptr), nullptr);
  months = _buildForecast(schedules, now, converter, nullptr);
  EXPECT_EQ(months[1].expense, dec("0"));
  ScheduleLookAheadInputs inputs;
  inputs.schedules = schedules;
  const ScheduleLookAheadFigures figures = scheduleLookAheadFigures(inputs, accounts, now, converter);
  ASSERT_EQ(figures.upcoming.size(), 2u);
  EXPECT_FALSE(figures.upcoming[0].workedOut.amount.has_value());
  EXPECT_TRUE(figures.upcoming[0].workedOut.fromFormula);
  EXPECT_TRUE(figures.hasForecast());  // the fixed deposit
}

}  // namespace
}  // namespace pv
