#include "database/access/get_or_create.h"

#include "database/database.h"

namespace pv {

QFuture<qint64> lockedGetOrCreate(AppDatabase& db, const QString& key, const GetOrCreateBody& body) {
  // A task waiting for a call queued behind it would never see it run.
  if (db.onWorkerThread()) return body({});
  return db.inFlightCalls().join(key, [&body](InFlightCalls::Settle settle) { (void)body(std::move(settle)); });
}

}  // namespace pv
