// Small helpers of SQL text and stored-value reading shared by the stamped
// writes, the repairs, the open and the settings readers of the database:
// the one IN-list limit and its chunking, the one identifier quoting and the
// one text of each transaction statement. Pure; any thread.
#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "database/engine/sql_value.h"

namespace pv::internal {

// At most this many values in one SQL IN list.
inline constexpr std::size_t kInListLimit = 500;

// Consecutive runs of at most kInListLimit values, in order; none for none.
template <class T>
[[nodiscard]] std::vector<std::span<const T>> inListChunks(std::span<const T> values) {
  std::vector<std::span<const T>> chunks;
  for (std::size_t start = 0; start < values.size(); start += kInListLimit) {
    chunks.push_back(values.subspan(start, std::min(kInListLimit, values.size() - start)));
  }
  return chunks;
}

// Immediate: the write lock is taken at once, so a body never fails half way
// on a lock held by another connection to the file.
inline constexpr const char* kBeginTransaction = "BEGIN IMMEDIATE;";
inline constexpr const char* kCommitTransaction = "COMMIT;";
inline constexpr const char* kRollbackTransaction = "ROLLBACK;";

// "?, ?, ?" for `count` parameters.
[[nodiscard]] inline QString placeholders(std::size_t count) {
  QString text;
  text.reserve(static_cast<qsizetype>(count * 3));
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  return text;
}

// The identifier between double quotes, inner quotes doubled.
[[nodiscard]] inline QString quotedIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A stored decimal integer text; none when absent or not a number.
[[nodiscard]] inline std::optional<qint64> storedInteger(const std::optional<QString>& text) {
  if (!text.has_value()) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

[[nodiscard]] inline std::vector<SqlValue> idValues(std::span<const qint64> ids) {
  return {ids.begin(), ids.end()};
}

}  // namespace pv::internal
