// The values a transaction dialog starts from and what it answers: the
// starting values of a new transaction (from a duplicate or a scheduled
// occurrence), which occurrence is being entered, and what was entered.
// Values; safe to share.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/access/transactions/transaction_reads.h"

namespace pv {

struct ScheduledTransaction;
struct ScheduleWorkedOut;

struct TransactionPrefill {
  TransactionType type = TransactionType::withdrawal;
  Decimal amount{};                       // not negative
  QString payeeName{};                    // empty for none
  QString categoryName{};                 // empty for none
  std::optional<QString> comment{};
  std::optional<qint64> transferAccountId{};
  std::optional<Decimal> transferAmount{};  // not negative
  std::vector<HydratedSplitLine> lines{};   // signed amounts
  std::set<qint64> tagIds{};
  std::optional<QDate> date{};              // none: today
  std::optional<QString> number{};          // none or empty: the next number is suggested

  // A copy of a stored transaction: no date, no number, no attachments.
  [[nodiscard]] static TransactionPrefill duplicateOf(const HydratedTransaction& hydrated);
  // One occurrence of a schedule, with its worked-out amounts.
  [[nodiscard]] static TransactionPrefill ofSchedule(const ScheduledTransaction& schedule, const QString& categoryName,
                                                     const QString& payeeName, std::vector<HydratedSplitLine> lines,
                                                     std::set<qint64> tagIds, const ScheduleWorkedOut& workedOut);

  friend bool operator==(const TransactionPrefill&, const TransactionPrefill&) = default;
};

// Which occurrence of a scheduled transaction the dialog enters.
struct ScheduleEntryRequest {
  qint64 scheduleId = 0;
  std::optional<qint64> payeeId{};
  std::optional<qint64> categoryId{};
  QDate date{};  // the schedule's next date when the dialog opened

  friend bool operator==(const ScheduleEntryRequest&, const ScheduleEntryRequest&) = default;
};

// One line of an entered occurrence, as stored.
struct EnteredSplitLine {
  std::optional<qint64> categoryId{};
  std::optional<qint64> transferAccountId{};
  Decimal amount{};
  QString comment{};

  friend bool operator==(const EnteredSplitLine&, const EnteredSplitLine&) = default;
};

// What entering an occurrence stored; the dialog answers it after a save.
struct ScheduleEntered {
  qint64 transactionId = 0;
  bool finished = false;  // the schedule has no occurrence after this one
  TransactionType type = TransactionType::withdrawal;
  Decimal amount{};
  std::optional<Decimal> transferAmount{};
  std::optional<qint64> transferAccountId{};
  std::vector<EnteredSplitLine> lines{};

  friend bool operator==(const ScheduleEntered&, const ScheduleEntered&) = default;
};

}  // namespace pv
