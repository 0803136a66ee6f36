#include "schedule/home/dashboard_totals.h"

#include <QThread>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "core/run_together.h"
#include "reports/budgets/category_budget_figures.h"
#include "reports/filtering/transaction_rows.h"
#include "schedule/home/activity_figures.h"
#include "schedule/home/chunk_sums.h"
#include "schedule/home/dashboard_snapshot.h"

namespace pv {
namespace {

using namespace dashboard_sums;

// A chunk of the list and what a pass over the chunks needs to know of its
// sums without reading them: kept side by side, so that a pass over a
// million rows' chunks touches little memory.
struct Entry {
  const Chunk* rows = nullptr;
  std::shared_ptr<ChunkSums> sums;
  bool counts = false;  // it has rows this month or currencies taken one to one
  bool hasNewest = false;
  QDate newestDate;  // of its newest in scope
  qint64 newestId = 0;
};

Entry entryOf(std::shared_ptr<ChunkSums> sums) {
  Entry entry;
  entry.rows = sums->rows.get();
  entry.counts = !sums->thisMonth.empty() || !sums->monthFallbacks.empty() || !sums->twelveFallbacks.empty();
  if (!sums->newest.empty()) {
    const LedgerTransaction& newest = (*sums->rows)[sums->newest.front()];
    entry.hasNewest = true;
    entry.newestDate = newest.date;
    entry.newestId = newest.id;
  }
  entry.sums = std::move(sums);
  return entry;
}

// How far past the next chunk of the last list a chunk of the new one is
// looked for: an edit replaces a chunk or two, an insert or a delete adds
// or takes out a few. A chunk found nowhere near is read anew, which gives
// the same sums.
constexpr std::size_t kLookAhead = 16;

void addInto(std::vector<Decimal>& totals, const std::vector<Decimal>& sums, int sign) {
  if (sums.empty()) return;
  if (totals.size() < sums.size()) totals.resize(sums.size());
  for (std::size_t at = 0; at < sums.size(); ++at) {
    if (sign > 0) {
      totals[at] += sums[at];
    } else {
      totals[at] -= sums[at];
    }
  }
}

void addInto(ActualAmounts& totals, const ActualAmounts& sums, int sign) {
  for (auto at = sums.constBegin(); at != sums.constEnd(); ++at) {
    if (sign > 0) {
      totals[at.key()] += at.value();
    } else {
      totals[at.key()] -= at.value();
    }
  }
}

void addOnce(std::vector<qint64>& ids, std::span<const qint64> more) {
  for (const qint64 id : more) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
}

void stopIfCancelled(const std::atomic<bool>* cancelled) {
  if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) throw DashboardFiguresCancelled();
}

// Runs `work` for every index below `count`, in batches side by side.
void forEachSideBySide(std::size_t count, QThreadPool* pool, const std::atomic<bool>* cancelled,
                       const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  // A few batches per thread even out chunks of unequal cost.
  const std::size_t batches =
      std::min(count, static_cast<std::size_t>(std::max(1, QThread::idealThreadCount())) * 4);
  std::vector<std::function<void()>> parts;
  parts.reserve(batches);
  for (std::size_t batch = 0; batch < batches; ++batch) {
    parts.emplace_back([=, &work] {
      for (std::size_t at = batch; at < count; at += batches) {
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) return;
        work(at);
      }
    });
  }
  runTogether(parts, pool);
  stopIfCancelled(cancelled);
}

}  // namespace

struct DashboardTotals::State {
  std::optional<Context> context;
  std::unique_ptr<const Reading> reading;
  std::vector<Entry> chunks;  // the last list's, in its order
  // Room kept from call to call, so that a list of a million rows' chunks
  // does not take fresh pages each time.
  std::vector<Entry> spare;
  std::vector<std::size_t> from;
  std::vector<bool> taken;
  // The totals over those chunks.
  std::vector<Decimal> nets;
  Decimal income;
  Decimal expense;
  std::vector<Decimal> twelve;
  std::vector<WindowSums> windows;  // the budget windows last asked for
  LastCall last;

  void add(const ChunkSums& sums, int sign) {
    addInto(nets, sums.nets, sign);
    if (sign > 0) {
      income += sums.income;
      expense += sums.expense;
    } else {
      income -= sums.income;
      expense -= sums.expense;
    }
    addInto(twelve, sums.twelve, sign);
    for (std::size_t at = 0; at < windows.size() && at < sums.windows.size(); ++at) {
      addInto(windows[at].actuals, sums.windows[at].actuals, sign);
    }
  }
  void clearTotals() {
    nets.clear();
    income = Decimal();
    expense = Decimal();
    twelve.clear();
    for (WindowSums& window : windows) window.actuals.clear();
  }
};

DashboardTotals::DashboardTotals() : state_(std::make_unique<State>()) {}
DashboardTotals::~DashboardTotals() = default;

DashboardTotals::LastCall DashboardTotals::lastCall() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return state_->last;
}

LedgerFigures DashboardTotals::figuresFor(const DashboardSnapshot& snapshot, QDate today, QThreadPool* pool,
                                          const std::atomic<bool>* cancelled) {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopIfCancelled(cancelled);
  State& state = *state_;
  Context context = contextOf(snapshot, today);
  if (!state.context || !state.context->sameAs(context)) {
    state = State();
    state.reading = std::make_unique<const Reading>(snapshot, context);
    state.context = std::move(context);
  }
  const Reading& reading = *state.reading;

  // The chunks the last list held are taken as they are; the others are
  // read, with the budget windows the totals keep.
  const std::span<const ChunkPointer> chunks = snapshot.transactions->chunks();
  // A walk along both lists in order: each chunk of the last one is taken
  // over at most once, so whatever is not is what the new list dropped, and
  // totals patched by the dropped and the fresh chunks are the sums over
  // the new list, a chunk held twice included.
  std::vector<Entry>& last = state.chunks;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t>& from = state.from;  // each chunk's place in the last list
  from.assign(chunks.size(), kNone);
  std::vector<bool>& taken = state.taken;
  taken.assign(last.size(), false);
  std::vector<Entry> made = std::move(state.spare);
  made.clear();
  made.resize(chunks.size());
  std::vector<std::size_t> fresh;
  std::size_t next = 0;
  for (std::size_t at = 0; at < chunks.size(); ++at) {
    const Chunk* const rows = chunks[at].get();
    std::size_t found = next;
    const std::size_t end = std::min(last.size(), next + kLookAhead + 1);
    while (found < end && last[found].rows != rows) ++found;
    if (found == end) {
      fresh.push_back(at);
      continue;
    }
    taken[found] = true;
    from[at] = found;
    next = found + 1;
  }
  std::vector<DateRange> windows;
  windows.reserve(state.windows.size());
  for (const WindowSums& window : state.windows) windows.push_back(window.window);
  forEachSideBySide(fresh.size(), pool, cancelled, [&](std::size_t at) {
    made[fresh[at]] = entryOf(std::make_shared<ChunkSums>(sumsOf(chunks[fresh[at]], reading, windows)));
  });

  // From here on nothing stops: the totals follow the new list.
  for (std::size_t at = 0; at < chunks.size(); ++at) {
    if (from[at] != kNone) made[at] = std::move(last[from[at]]);
  }
  std::size_t dropped = 0;
  for (std::size_t at = 0; at < last.size(); ++at) {
    if (!taken[at]) ++dropped;
  }
  const bool patch = !last.empty() && fresh.size() + dropped < chunks.size();
  if (patch) {
    for (std::size_t at = 0; at < last.size(); ++at) {
      if (!taken[at]) state.add(*last[at].sums, -1);
    }
    for (const std::size_t at : fresh) state.add(*made[at].sums, +1);
  } else {
    state.clearTotals();
    for (const Entry& entry : made) state.add(*entry.sums, +1);
  }
  state.spare = std::move(state.chunks);
  state.spare.clear();
  state.chunks = std::move(made);
  state.last = {fresh.size(), !patch};

  LedgerFigures out;
  std::vector<Decimal> nets = state.nets;
  nets.resize(reading.accountCount);
  out.balances = accountBalancesOfNets(snapshot.accounts, nets, snapshot.holdings,
                                       {.baseCurrencyId = snapshot.baseCurrencyId,
                                        .noCurrencyId = snapshot.noCurrencyId,
                                        .rates = snapshot.rates,
                                        .sameCurrency = &snapshot.sameCurrency});
  out.income = state.income;
  out.expense = state.expense;

  // In list order: the chunks' own orders laid end to end.
  std::vector<std::pair<std::size_t, std::uint32_t>> newest;
  const auto rowAt = [&state](const std::pair<std::size_t, std::uint32_t>& at) -> const LedgerTransaction& {
    return (*state.chunks[at.first].sums->rows)[at.second];
  };
  const auto newer = [&rowAt](const std::pair<std::size_t, std::uint32_t>& a,
                              const std::pair<std::size_t, std::uint32_t>& b) {
    const LedgerTransaction& x = rowAt(a);
    const LedgerTransaction& y = rowAt(b);
    if (newerFirst(x, y)) return true;
    if (newerFirst(y, x)) return false;
    return a < b;
  };
  // The newest rows lie in the chunks whose own newest are the newest: no
  // row of a chunk ranked below kRecentRows others beats all of theirs.
  const auto chunkBefore = [&state](std::size_t a, std::size_t b) {
    const Entry& x = state.chunks[a];
    const Entry& y = state.chunks[b];
    if (x.newestDate != y.newestDate) return x.newestDate > y.newestDate;
    if (x.newestId != y.newestId) return x.newestId > y.newestId;
    return a < b;
  };
  std::vector<std::size_t> newestChunks;
  for (std::size_t at = 0; at < state.chunks.size(); ++at) {
    const Entry& entry = state.chunks[at];
    if (entry.counts) {
      const ChunkSums& sums = *entry.sums;
      out.thisMonth.insert(out.thisMonth.end(), sums.thisMonth.begin(), sums.thisMonth.end());
      addOnce(out.monthFallbacks, sums.monthFallbacks);
      addOnce(out.twelveFallbacks, sums.twelveFallbacks);
    }
    if (!entry.hasNewest) continue;
    if (newestChunks.size() == kRecentRows && !chunkBefore(at, newestChunks.back())) continue;
    newestChunks.insert(std::upper_bound(newestChunks.begin(), newestChunks.end(), at, chunkBefore), at);
    if (newestChunks.size() > kRecentRows) newestChunks.pop_back();
  }
  for (const std::size_t at : newestChunks) {
    for (const std::uint32_t position : state.chunks[at].sums->newest) {
      const std::pair<std::size_t, std::uint32_t> candidate{at, position};
      // The chunk's own are newest first: once one misses, the rest do.
      if (newest.size() == kRecentRows && !newer(candidate, newest.back())) break;
      newest.insert(std::upper_bound(newest.begin(), newest.end(), candidate, newer), candidate);
      if (newest.size() > kRecentRows) newest.pop_back();
    }
  }
  out.recent.reserve(newest.size());
  for (const std::pair<std::size_t, std::uint32_t>& at : newest) out.recent.push_back(rowAt(at));

  BaseConverter labels = reading.converter;
  out.lastTwelveMonths = cashflowSeriesGrouped(TransactionRows(), SplitGroups(), reading.twelveRange, labels);
  Decimal running;
  for (std::size_t at = 0; at < out.lastTwelveMonths.size(); ++at) {
    CashflowPoint& point = out.lastTwelveMonths[at];
    point.amount = at < state.twelve.size() ? state.twelve[at] : Decimal();
    running += point.amount;
    point.opening = running;
  }

  if (!snapshot.budgetCategories || !snapshot.budgetMonthAmounts) {
    state.windows.clear();
    for (const Entry& entry : state.chunks) entry.sums->windows.clear();
    return out;
  }
  // The windows the budget asks for: those kept are patched already; a new
  // one is read from every chunk.
  std::vector<DateRange> asked;
  std::vector<DateRange> missing;
  const auto actualFor = [&](const DateRange& window) {
    asked.push_back(window);
    for (const WindowSums& kept : state.windows) {
      if (kept.window == window) return kept.actuals;
    }
    missing.push_back(window);
    return ActualAmounts();
  };
  BudgetFigures budget = budgetFiguresWith(*snapshot.budgetCategories, *snapshot.budgetMonthAmounts, today, actualFor);
  if (!missing.empty()) {
    std::vector<std::vector<ActualAmounts>> read(state.chunks.size());
    forEachSideBySide(state.chunks.size(), pool, cancelled, [&](std::size_t at) {
      const std::vector<const LedgerTransaction*> ofAccounts = ofBudgetAccounts(*state.chunks[at].rows, reading);
      for (const DateRange& window : missing) read[at].push_back(windowActuals(ofAccounts, window, reading));
    });
    for (std::size_t w = 0; w < missing.size(); ++w) {
      WindowSums total{missing[w], {}};
      for (std::size_t at = 0; at < state.chunks.size(); ++at) {
        addInto(total.actuals, read[at][w], +1);
        state.chunks[at].sums->windows.push_back({missing[w], std::move(read[at][w])});
      }
      state.windows.push_back(std::move(total));
    }
    asked.clear();
    missing.clear();
    budget = budgetFiguresWith(*snapshot.budgetCategories, *snapshot.budgetMonthAmounts, today, actualFor);
  }
  // Only the windows asked for stay.
  for (std::size_t w = state.windows.size(); w-- > 0;) {
    if (std::find(asked.begin(), asked.end(), state.windows[w].window) != asked.end()) continue;
    state.windows.erase(state.windows.begin() + static_cast<std::ptrdiff_t>(w));
    for (const Entry& entry : state.chunks) {
      std::vector<WindowSums>& kept = entry.sums->windows;
      if (w < kept.size()) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(w));
    }
  }
  out.budgetRows = homeBudgetRows(budget);
  return out;
}

}  // namespace pv
