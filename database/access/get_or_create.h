// The guard of every get-or-create by name (payees, categories, tags,
// banks): concurrent calls for one key give one row.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>

namespace pv {

class AppDatabase;

// Starts one get-or-create on the worker and hands the worker `after` to run
// at the end of its task (an empty one where nothing waits).
using GetOrCreateBody = std::function<QFuture<qint64>(std::function<void(const QFuture<qint64>&)> after)>;

// The future of the get-or-create running for `key`, or of the one `body`
// starts; it finishes on the document's worker. Called on the worker (inside
// a task, where calls run one at a time already), `body` starts at once and
// the map is not used.
[[nodiscard]] QFuture<qint64> lockedGetOrCreate(AppDatabase& db, const QString& key, const GetOrCreateBody& body);

}  // namespace pv
