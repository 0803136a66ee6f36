#include "cloud/sync/pending_changes_tracker.h"

#include <QDate>
#include <QDateTime>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "app/state/telemetry.h"
#include "cloud/sync/compact_uids.h"
#include "core/calendar_day.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/migration/natural_key_rewrite.h"
#include "database/schema/natural_key_tables.h"
#include "database/schema/syncable_tables.h"
#include "database/schema/table.h"
#include "database/stamps/sync_cursor.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

const QString kPriceTable = QStringLiteral("investment_prices");

// The table is an index into the tracker's list of marked tables. Nine
// bytes, unpadded: a large pull leaves a mark per record it wrote.
struct EchoMark {
  std::array<std::uint8_t, 8> stampBytes{};
  std::uint8_t table = 0;

  EchoMark() = default;
  EchoMark(qint64 stampSecs, std::uint8_t tableIndex) : table(tableIndex) {
    std::memcpy(stampBytes.data(), &stampSecs, sizeof stampSecs);
  }
  [[nodiscard]] qint64 stamp() const noexcept {
    qint64 secs = 0;
    std::memcpy(&secs, stampBytes.data(), sizeof secs);
    return secs;
  }
  friend bool operator==(const EchoMark&, const EchoMark&) = default;
};
static_assert(sizeof(EchoMark) == 9);

QString nameOf(std::string_view table) {
  return QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size()));
}

QStringList allSyncableTables() {
  QStringList names;
  for (const SyncableTable& synced : syncableRecordTypeToTable()) names << nameOf(synced.table);
  return names;
}

bool isNaturalKeyTable(const QString& table) {
  return std::any_of(kNaturalKeyTables.begin(), kNaturalKeyTables.end(),
                     [&table](const NaturalKeyTable& keyed) { return table == QLatin1String(keyed.name); });
}

std::optional<qint64> nullableInteger(const ResultRow& row, int index) {
  return row.isNull(index) ? std::nullopt : std::optional<qint64>(row.integer(index));
}

}  // namespace

struct PendingChangesTracker::Shared {
  AppDatabase& db;
  const Clock& clock;
  std::shared_ptr<CrashReporter> crashReporter;
  TablesChangedSubscription watch;

  // Written by the pull, read and removed by the scans on the worker.
  mutable std::mutex marksMutex;
  CompactUidMap<EchoMark> marks;
  std::vector<QString> markTables = [] {
    const QStringList names = allSyncableTables();
    return std::vector<QString>(names.begin(), names.end());
  }();

  // Under marksMutex.
  std::uint8_t markTableIndex(const QString& table) {
    const auto found = std::find(markTables.begin(), markTables.end(), table);
    if (found != markTables.end()) return static_cast<std::uint8_t>(found - markTables.begin());
    if (markTables.size() > 255) throw StateError("too many tables marked");
    markTables.push_back(table);
    return static_cast<std::uint8_t>(markTables.size() - 1);
  }

  Shared(AppDatabase& database, const Clock& today, std::shared_ptr<CrashReporter> reporter)
      : db(database), clock(today), crashReporter(std::move(reporter)) {}

  // The mark of `uid` goes; true when it was the pull's write at `stamp`.
  bool takeEchoMark(const QString& uid, qint64 stamp) {
    const std::lock_guard lock(marksMutex);
    const EchoMark* found = marks.find(uid);
    if (found == nullptr) return false;
    const bool echo = found->stamp() == stamp;
    marks.erase(uid);
    return echo;
  }

  // Worker thread: each table in its own transaction, one after the other.
  void scanTables(Connection& connection, const QStringList& tables, qint64 priceFloor) {
    for (const QString& table : tables) {
      const std::optional<std::string_view> recordType = syncableTableToRecordType(table.toStdString());
      if (!recordType) continue;
      db.runInTransaction<void>(connection, [&](TransactionContext& tx) {
        if (isNaturalKeyTable(table) && !NaturalKeyRewrite(db).naturalKeyTableReleased(tx, table)) return;
        scanTable(tx, table, nameOf(*recordType), table == kPriceTable ? std::optional(priceFloor) : std::nullopt);
      });
    }
  }

  void scanTable(TransactionContext& tx, const QString& table, const QString& recordType,
                 std::optional<qint64> priceFloor) {
    Connection& connection = tx.connection();
    const qint64 cursor = readSyncCursor(db, tx, table);
    // The table name is one of the compiled-in syncable tables.
    Statement rows = connection.prepare(QStringLiteral("SELECT uid, updated_at, deleted_at") +
                                        (priceFloor ? QStringLiteral(", date") : QString()) + QStringLiteral(" FROM ") +
                                        table +
                                        QStringLiteral(" WHERE updated_at > ?1 OR (deleted_at IS NOT NULL AND "
                                                       "deleted_at > ?1)"));
    rows.bind(1, cursor);
    bool found = false;
    bool queued = false;
    qint64 next = cursor;
    while (rows.step()) {
      found = true;
      const ResultRow row = rows.row();
      if (row.isNull(0)) continue;  // never given a uid: nothing to send it under
      const std::optional<qint64> updatedAt = nullableInteger(row, 1);
      const std::optional<qint64> deletedAt = nullableInteger(row, 2);
      const qint64 stamp = std::max(updatedAt.value_or(0), deletedAt.value_or(0));
      next = std::max(next, stamp);
      const QString uid = row.text(0);
      if (takeEchoMark(uid, stamp)) continue;
      if (priceFloor && !deletedAt && row.integer(3) < *priceFloor) continue;
      queueCapturedChange(connection, uid, recordType,
                          updatedAt ? std::optional(QDateTime::fromSecsSinceEpoch(*updatedAt, Qt::UTC)) : std::nullopt,
                          deletedAt ? std::optional(QDateTime::fromSecsSinceEpoch(*deletedAt, Qt::UTC)) : std::nullopt);
      queued = true;
    }
    if (!found) return;
    writeSyncCursor(db, tx, table, next);
    // The queue's watchers (what waits to sync) read it again.
    if (queued) connection.noteWritten(db.pendingChanges().sqlName());
  }
};

PendingChangesTracker::PendingChangesTracker(AppDatabase& db, const Clock& clock,
                                             std::shared_ptr<CrashReporter> crashReporter)
    : shared_(std::make_shared<Shared>(db, clock, std::move(crashReporter))) {}

PendingChangesTracker::~PendingChangesTracker() { shared_->watch.stop(); }

void PendingChangesTracker::start() {
  if (shared_->watch.active()) return;
  std::weak_ptr<Shared> weak = shared_;
  shared_->watch = shared_->db.listenToTablesChanged([weak](const std::set<QString>& written) {
    QStringList tables;
    for (const QString& table : written) {
      if (isSyncableTable(table.toStdString())) tables << table;
    }
    // The queue and the settings the scans write are not syncable: no echo.
    if (tables.isEmpty()) return;
    // Launched from the application's loop; a tracker stopped or gone by
    // then launches nothing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, tables] {
          if (const std::shared_ptr<Shared> shared = weak.lock(); shared && shared->watch.active()) {
            PendingChangesTracker::launch(shared, tables);
          }
        },
        Qt::QueuedConnection);
  });
  launch(shared_, allSyncableTables());
}

QFuture<void> PendingChangesTracker::stop() {
  shared_->watch.stop();
  return QtFuture::makeReadyFuture();
}

bool PendingChangesTracker::started() const noexcept { return shared_->watch.active(); }

void PendingChangesTracker::launch(const std::shared_ptr<Shared>& shared, const QStringList& tables) {
  AppDatabase& db = shared->db;
  if (db.isClosed()) return;
  // Ended when the task goes, run or refused: close waits for it without
  // needing this thread's loop to turn.
  const std::shared_ptr<void> background(nullptr, [done = db.gates().addBackgroundWork()](void*) { done(); });
  const qint64 floor = priceWindowFloorSecs(shared->clock);
  QFuture<void> scan = db.run<void>([shared, tables, floor, background](Connection& connection) {
    shared->scanTables(connection, tables, floor);
  });
  whenFinished(scan, [reporter = shared->crashReporter](QFuture<void> finished) {
    try {
      rethrowIfFailed(finished);
    } catch (const DatabaseClosedError&) {  // closed meanwhile: nothing lost
    } catch (...) {
      if (reporter) {
        reporter->recordError(std::current_exception(), QString(),
                              CrashReportOptions{QStringLiteral("pendingChangesScan"), false});
      }
    }
  });
}

QFuture<void> PendingChangesTracker::scanNow() {
  const qint64 floor = priceWindowFloorSecs(shared_->clock);
  return shared_->db.run<void>([shared = shared_, floor](Connection& connection) {
    shared->scanTables(connection, allSyncableTables(), floor);
  });
}

QFuture<void> PendingChangesTracker::requeueAll() {
  const qint64 floor = priceWindowFloorSecs(shared_->clock);
  return shared_->db.run<void>([shared = shared_, floor](Connection& connection) {
    const QStringList tables = allSyncableTables();
    shared->db.runInTransaction<void>(connection, [&](TransactionContext& tx) {
      for (const QString& table : tables) writeSyncCursor(shared->db, tx, table, 0);
    });
    shared->scanTables(connection, tables, floor);
  });
}

void PendingChangesTracker::recordEchoMark(const QString& recordUid, const QString& table, qint64 stampSecs) {
  const std::lock_guard lock(shared_->marksMutex);
  shared_->marks.insertOrAssign(recordUid, EchoMark{stampSecs, shared_->markTableIndex(table)});
}

bool PendingChangesTracker::hasEchoMark(const QString& recordUid, qint64 stampSecs) const {
  const std::lock_guard lock(shared_->marksMutex);
  const EchoMark* found = shared_->marks.find(recordUid);
  return found != nullptr && found->stamp() == stampSecs;
}

QFuture<void> PendingChangesTracker::dropEchoMarksAtOrBelowCursor() {
  return shared_->db.run<void>([shared = shared_](Connection& connection) {
    CompactUidMap<EchoMark> snapshot;
    std::vector<QString> tables;
    {
      const std::lock_guard lock(shared->marksMutex);
      snapshot = shared->marks;
      tables = shared->markTables;
    }
    if (snapshot.empty()) return;
    std::map<std::uint8_t, qint64> cursors;
    shared->db.runInTransaction<void>(connection, [&](TransactionContext& tx) {
      snapshot.forEach([&](const QString&, const EchoMark& mark) {
        if (!cursors.contains(mark.table)) {
          cursors.emplace(mark.table, readSyncCursor(shared->db, tx, tables[mark.table]));
        }
      });
    });
    const std::lock_guard lock(shared->marksMutex);
    snapshot.forEach([&](const QString& uid, const EchoMark& mark) {
      if (cursors.at(mark.table) < mark.stamp()) return;
      const EchoMark* held = shared->marks.find(uid);
      if (held != nullptr && *held == mark) shared->marks.erase(uid);
    });
  });
}

qint64 priceWindowFloorSecs(const Clock& clock) {
  const QDate today = clock.now().toLocalTime().date();
  return storedSecondsOfCalendarDay(today.addDays(-400));
}

}  // namespace pv
