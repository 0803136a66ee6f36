// The doctor's reads for the comparisons with the kept legacy export, as
// blocking steps of a pool task. The gate is taken on the UI thread.
#pragma once

#include <QFuture>

#include <vector>

#include "documents/doctor/doctor_service.h"

namespace pv::internal {

struct LegacyGate {
  bool cleanupPending = false;  // then the finders give nothing at once
  QFuture<bool> cleaned{};      // false once the database has closed
};

// UI thread.
[[nodiscard]] LegacyGate legacyGate(AppDatabase& db);

// Pool thread. Row reads after the gate propagate their failures.
[[nodiscard]] std::vector<MisimportedSchedule> misimportedAfter(AppDatabase& db, const LegacyGate& gate,
                                                                const LegacyPlanReader& readPlan);
[[nodiscard]] std::vector<SplitBillSchedule> splitBillsAfter(AppDatabase& db, const LegacyGate& gate,
                                                             const LegacyPlanReader& readPlan);
[[nodiscard]] ZeroAndOffers zeroAndOffersAfter(AppDatabase& db, const LegacyGate& gate,
                                               const LegacyPlanReader& readPlan);

// The legacy bills of `payload` in a one-shot worker over a copy; the
// reader's failure fails the future.
[[nodiscard]] QFuture<std::vector<OriginalSchedule>> readBillsInWorker(const QString& payload,
                                                                       const LegacyPlanReader& readPlan);

}  // namespace pv::internal
