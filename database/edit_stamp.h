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

// "sync.cursor." + table and "sync.skippedStamp." + record uid.
[[nodiscard]] QString syncCursorSettingKey(const QString& table);
[[nodiscard]] QString skippedRecordStampKey(const QString& recordUid);

// Consecutive runs of at most 500 ids, in order; nothing for no ids. Keeps
// SQL IN lists short.
[[nodiscard]] std::vector<std::vector<qint64>> chunksOf(std::span<const qint64> ids);

}  // namespace pv
