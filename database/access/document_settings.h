// A document's settings for callers that need nothing else of the database:
// the same calls as AppDatabase's, without its header.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace pv {

class AppDatabase;

// The value under `key` (exact match), or none.
[[nodiscard]] QFuture<std::optional<QString>> documentSetting(AppDatabase& db, const QString& key);
// Inserts or replaces the value under `key`.
[[nodiscard]] QFuture<void> setDocumentSetting(AppDatabase& db, const QString& key, const QString& value);

}  // namespace pv
