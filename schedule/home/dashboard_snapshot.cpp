#include "schedule/home/dashboard_snapshot.h"

#include "core/resilience.h"

namespace pv {
namespace {

template <class T>
bool decides(const AsyncValue<T>& value, DashboardGate& gate) {
  if (value.isLoading()) {
    gate = {DashboardGateKind::loading, {}};
    return true;
  }
  if (const AsyncError* error = value.errorOrNull()) {
    gate = {DashboardGateKind::failed, errorText(error->error)};
    return true;
  }
  return false;
}

}  // namespace

DashboardGate dashboardGate(const DashboardLists& lists) {
  DashboardGate gate;
  if (decides(*lists.accounts, gate) || decides(*lists.transactions, gate) || decides(*lists.splits, gate) ||
      decides(*lists.payees, gate) || decides(*lists.categories, gate)) {
    return gate;
  }
  return gate;
}

Period monthPeriod(QDate date) {
  const QDate first(date.year(), date.month(), 1);
  return Period(PeriodType::customDates, first, first.addMonths(1).addDays(-1));
}

}  // namespace pv
