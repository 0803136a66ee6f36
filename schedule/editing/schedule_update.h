// After an occurrence was entered with another amount or receiving account:
// whether to offer the change for the rest of the schedule, the question's
// words, and the write that takes the change over. Only schedules with
// fixed amounts are asked about.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/values/transactions/split_draft.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
struct ScheduledTransaction;

// What entering an occurrence stored that the schedule may take
// over: the type, the amounts, the receiving account and the lines.
struct OccurrenceChange {
  bool finished = false;  // the schedule has no occurrence after this one
  TransactionType type = TransactionType::withdrawal;
  Decimal amount{};
  std::optional<Decimal> transferAmount{};
  std::optional<qint64> transferAccountId{};
  std::vector<SplitDraft> lines{};
};

enum class ScheduleUpdateAsk { amount, account, both };

// What changed against the schedule as it was before entering; none for a
// formula schedule, when the schedule ended with this occurrence, the type
// differs or nothing changed. Pure.
[[nodiscard]] std::optional<ScheduleUpdateAsk> scheduleUpdateAsk(const ScheduledTransaction& before,
                                                                 const OccurrenceChange& entered);

// The catalogue's question for the ask.
[[nodiscard]] QString scheduleUpdateQuestion(const AppLocalizations& catalogue, ScheduleUpdateAsk ask);

// Writes the amounts or the receiving account the ask names and the entered
// lines (the schedule's tags kept), nothing else: the next date that
// entering moved stays. One stamped write; finishes on the database worker,
// failed with a database fault.
[[nodiscard]] QFuture<void> updateScheduleFrom(AppDatabase& db, const ScheduledTransaction& schedule,
                                               ScheduleUpdateAsk ask, const OccurrenceChange& entered);

}  // namespace pv
