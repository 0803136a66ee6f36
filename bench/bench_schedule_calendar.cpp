// The calendar's occurrences of one month grid (42 days) for 500 schedules of
// mixed frequencies with fixed amounts: the first draw (an empty cache walks
// every schedule), a redraw with nothing changed (every walk reused), and the
// walks alone, as scheduledPostingDates gives them for the same horizon.
#include <benchmark/benchmark.h>

#include <QDate>

#include <string_view>
#include <vector>

#include "app/state/schedule_occurrence_cache.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "database/tables/scheduled_transactions_table.h"

namespace {

constexpr int kSchedules = 500;
const QDate kToday(2026, 12, 16);

std::vector<pv::ScheduledTransaction> schedules() {
  // Weekly to yearly, so a grid holds from none to six occurrences of each.
  const pv::FrequencyType frequencies[] = {pv::FrequencyType::oneWeek,  pv::FrequencyType::twoWeeks,
                                           pv::FrequencyType::oneMonth, pv::FrequencyType::twiceAMonth,
                                           pv::FrequencyType::quarter,  pv::FrequencyType::oneYear,
                                           pv::FrequencyType::oneDay};
  std::vector<pv::ScheduledTransaction> out;
  out.reserve(kSchedules);
  for (int i = 0; i < kSchedules; ++i) {
    pv::ScheduledTransaction s;
    s.id = i + 1;
    s.portfolioId = 1;
    s.accountId = 1 + i % 7;
    s.type = 2;
    s.amount = pv::Decimal::parse(std::string_view("12.50")).value();
    s.frequencyCode = pv::code(frequencies[static_cast<std::size_t>(i) % std::size(frequencies)]);
    s.anchorDate = kToday.addDays(-400 + i % 97);
    s.nextDate = kToday.addDays(-(i % 13));
    out.push_back(s);
  }
  return out;
}

// The grid of the month after today's, Sunday first.
std::vector<QDate> grid() { return pv::calendarGridDays(pv::monthOf(kToday).addMonths(1), 0); }

void BM_ByDayFirstDraw(benchmark::State& state) {
  const std::vector<pv::ScheduledTransaction> all = schedules();
  const std::vector<QDate> days = grid();
  for (auto _ : state) {
    pv::ScheduleOccurrenceCache cache;
    benchmark::DoNotOptimize(cache.byDay(all, days.front(), days.back(), nullptr, kToday));
  }
}
BENCHMARK(BM_ByDayFirstDraw)->Unit(benchmark::kMillisecond);

void BM_ByDayRedrawUnchanged(benchmark::State& state) {
  const std::vector<pv::ScheduledTransaction> all = schedules();
  const std::vector<QDate> days = grid();
  pv::ScheduleOccurrenceCache cache;
  (void)cache.byDay(all, days.front(), days.back(), nullptr, kToday);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.byDay(all, days.front(), days.back(), nullptr, kToday));
  }
  state.counters["walks"] = cache.walks();
}
BENCHMARK(BM_ByDayRedrawUnchanged)->Unit(benchmark::kMillisecond);

void BM_WalksAlone(benchmark::State& state) {
  const std::vector<pv::ScheduledTransaction> all = schedules();
  const QDate last = grid().back();
  // The cache walks three months past the grid's last day.
  const QDate horizon = QDate(last.year(), last.month(), 1).addMonths(3).addDays(last.day() - 1);
  for (auto _ : state) {
    for (const pv::ScheduledTransaction& s : all) {
      benchmark::DoNotOptimize(pv::scheduledPostingDates(
          s.anchorDate, pv::fromCode<pv::FrequencyType>(static_cast<int>(s.frequencyCode)), s.nextDate, horizon,
          pv::PostingLimits{.remainingPayments = s.remainingPayments, .endDate = s.endDate}));
    }
  }
}
BENCHMARK(BM_WalksAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
