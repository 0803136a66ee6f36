// Edit stamps: the moment, in whole seconds, that every write to a syncable
// row puts into its updated_at (or deleted_at). A new stamp is strictly later
// than the row's own, than the table's sync cursor and than any remembered
// stamp of a record a pull had to skip. The stamped writes themselves are
// operations of AppDatabase (writeStamped, editStamp, editStampFor).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

#include "database/schema/setting_keys.h"

namespace pv {

// Which rows a stamped write will touch: rows by id, rows by uid, or every
// row a condition chooses.
struct StampedRows {
  bool everyRow = false;
  std::vector<qint64> ids{};
  QStringList uids{};
};

// The pure stamp rule: now in whole seconds, raised to one past each given
// bound (the row's current stamp, the table's cursor, a skipped server stamp
// in milliseconds). A local date-time at a whole second.
[[nodiscard]] QDateTime editStampFor(const QDateTime& now, std::optional<qint64> currentSecs = std::nullopt,
                                     std::optional<qint64> cursorSecs = std::nullopt,
                                     std::optional<qint64> serverNewestMillis = std::nullopt);

class TransactionContext;

// The remembered server stamps of records a pull could not apply yet, read
// inside a transaction as the stamp rule needs them (the writers are in
// stamps/skipped_record_stamps.h). The stamp of one record; none when absent
// or not a number.
[[nodiscard]] std::optional<qint64> skippedRecordStampMillis(TransactionContext& tx, const QString& recordUid);
// The largest remembered stamp of the given records (each read once); none
// when none of them has one.
[[nodiscard]] std::optional<qint64> largestSkippedRecordStampMillis(TransactionContext& tx,
                                                                    std::span<const QString> recordUids);
// The largest remembered stamp of any record; none when nothing is remembered.
[[nodiscard]] std::optional<qint64> newestSkippedRecordStampMillis(TransactionContext& tx);

// Consecutive runs of at most 500 ids, in order; nothing for no ids. Keeps
// SQL IN lists short.
[[nodiscard]] std::vector<std::vector<qint64>> chunksOf(std::span<const qint64> ids);

}  // namespace pv
