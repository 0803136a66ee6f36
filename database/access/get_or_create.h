// The guard of every get-or-create by name (payees, categories, tags,
// banks): concurrent calls for one key give one row.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>

namespace pv {

class AppDatabase;

// The future of the get-or-create running for `key`, or of the one `body`
// starts. Called on the document's worker (inside a task, where calls run
// one at a time already), `body` starts at once and the map is not used.
[[nodiscard]] QFuture<qint64> lockedGetOrCreate(AppDatabase& db, const QString& key,
                                                const std::function<QFuture<qint64>()>& body);

}  // namespace pv
