// What the schedule form holds while the user types: the plain value that
// the save reads (and, for its settled amounts, its saving flag and its
// error line, writes). No widgets; one form at a time, on its own thread.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "core/decimal.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/schedule_prefill.h"

namespace pv {

struct ScheduleFormState {
  // The schedule being edited, none for a new one; and the prefill a new
  // one was opened with.
  std::optional<ScheduledTransaction> existing{};
  std::optional<SchedulePrefill> prefill{};

  std::optional<qint64> accountId{};
  TransactionType type = TransactionType::withdrawal;
  QString amountText{};
  std::optional<qint64> transferAccountId{};
  QString transferAmountText{};
  QString payeeText{};
  QString categoryText{};
  QString commentText{};
  FrequencyType frequency = FrequencyType::oneMonth;
  QDate startDate{};
  bool numbered = false;  // a count of payments rather than continuous
  QString countText{};
  QString leadDaysText{};
  bool automatic = false;

  // As the form was opened; never changed afterwards.
  std::optional<Decimal> openedAmount{};
  TransactionType openedType = TransactionType::withdrawal;
  std::optional<qint64> openedTransferAccountId{};
  bool openedNumbered = false;
  QString openedCountText{};
  bool holdsLines = false;  // the schedule carries split lines

  // On while a save writes; the form's buttons are disabled then.
  bool saving = false;
  // The form's error line; none shows nothing.
  std::optional<QString> errorText{};
};

}  // namespace pv
