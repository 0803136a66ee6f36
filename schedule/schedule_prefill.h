// A new schedule proposed from a register transaction: what the schedule
// form opens with, and the start day it proposes. Pure; any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/values/transactions/split_draft.h"

namespace pv {

struct HydratedTransaction;

// Amounts are absolute values.
struct SchedulePrefill {
  qint64 accountId = 0;
  TransactionType type = TransactionType::withdrawal;
  Decimal amount{};
  QDate date{};  // the proposed start day
  QString payeeName{};
  QString categoryName{};
  QString comment{};
  std::optional<qint64> transferAccountId{};
  std::optional<Decimal> transferAmount{};
  std::vector<SplitDraft> lines{};
  std::set<qint64> tagIds{};

  // The transaction's account, type, absolute amounts, names, comment and
  // transfer account, starting on the first monthly day after `now`.
  [[nodiscard]] static SchedulePrefill fromRow(const HydratedTransaction& row, std::vector<SplitDraft> lines,
                                               std::set<qint64> tagIds, const QDateTime& now);

  friend bool operator==(const SchedulePrefill&, const SchedulePrefill&) = default;
};

// The first day of the monthly series anchored on `day` strictly after the
// local calendar day of `now` (31 January seen on 10 March gives 31 March).
[[nodiscard]] QDate firstMonthlyDateAfter(QDate day, const QDateTime& now);

}  // namespace pv
