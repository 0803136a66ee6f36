// The pull of SyncService: its transaction runs as one task on the
// document's worker, which waits for the transport's calls (made on the
// application's thread) and for each page's opening on the pool.
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/state/state_container.h"
#include "cloud/keys/codec/document_uid_key_record.h"
#include "cloud/keys/codec/sync_record_batch.h"
#include "cloud/sync/apply_wire_row.h"
#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/sync/compact_uids.h"
#include "cloud/sync/incoming_days.h"
#include "cloud/sync/pending_changes_tracker.h"
#include "cloud/sync/pull_counts.h"
#include "cloud/sync/retry_parked.h"
#include "cloud/sync/sync_service.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/natural_key_uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/migration/natural_key_rewrite.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/stamps/skipped_record_stamps.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

constexpr int kPage = CloudChangeWatcher::kPageSize;
// How far the overlap window reaches behind the cursor while records arrive.
constexpr qint64 kWindowMicros = 30'000'000;
constexpr std::chrono::seconds kSettleTime{30};
constexpr qint64 kKeyHoldMillis = 1'209'600'000;  // 14 days
const QLatin1StringView kAuthenticationFailed{"AEAD verification failed"};

// Worker thread: `start` runs on the application's thread and the call
// waits for the future it gives. A cancelled call fails.
template <class T>
T awaitOnApplication(std::function<QFuture<T>()> start) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> waited = promise->future();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [promise, start = std::move(start)] {
        QFuture<T> call;
        try {
          call = start();
        } catch (...) {
          promise->setException(std::current_exception());
          promise->finish();
          return;
        }
        whenFinished(call, [promise](const QFuture<T>& done) { future_watch_detail::settle(*promise, done); });
      },
      Qt::QueuedConnection);
  waited.waitForFinished();  // rethrows its failure
  if (waited.isCanceled() || waited.resultCount() == 0) throw StateError("the pull's call was cancelled");
  return waited.takeResult();
}

std::optional<qint64> integerSetting(AppDatabase& db, Connection& connection, const QString& key) {
  const std::optional<QString> text = readSetting(connection, db.settings(), key);
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

void writeInteger(AppDatabase& db, Connection& connection, const QString& key, qint64 value) {
  writeSetting(connection, db.settings(), key, QString::number(value));
}

// The key-skipped floors: "<version>:<micros>" joined with ","; an entry
// that does not read is left out.
std::map<std::uint32_t, qint64> skippedFloorsOf(const std::optional<QString>& text) {
  std::map<std::uint32_t, qint64> floors;
  if (!text) return floors;
  for (const QStringView entry : QStringView(*text).split(u',', Qt::SkipEmptyParts)) {
    const qsizetype colon = entry.indexOf(u':');
    bool versionOk = false;
    bool microsOk = false;
    const uint version = colon < 0 ? 0 : entry.first(colon).toUInt(&versionOk);
    const qint64 micros = colon < 0 ? 0 : entry.sliced(colon + 1).toLongLong(&microsOk);
    if (versionOk && microsOk) floors[version] = micros;
  }
  return floors;
}

QString skippedFloorsText(const std::map<std::uint32_t, qint64>& floors) {
  QStringList entries;
  for (const auto& [version, micros] : floors) entries << QString::number(version) + u':' + QString::number(micros);
  return entries.join(u',');
}

// The last record of a page, scanning backwards, that carries a server time.
const SyncRecordContainer* lastStamped(const std::vector<SyncRecordContainer>& page) {
  const auto found = std::find_if(page.rbegin(), page.rend(),
                                  [](const SyncRecordContainer& c) { return c.serverUpdatedAt.has_value(); });
  return found == page.rend() ? nullptr : &*found;
}

std::optional<QString> tableOfRecordType(const QString& recordType) {
  const std::optional<std::string_view> table = syncableTableOfRecordType(recordType.toStdString());
  if (!table) return std::nullopt;
  return QString::fromLatin1(table->data(), static_cast<qsizetype>(table->size()));
}

// `uids` is a std::set<QString> or the pull's PullUids, whose written ones go.
template <class Uids>
qint64 dropPendingChanges(AppDatabase& db, Connection& connection, const Uids& uids) {
  constexpr bool kPulled = std::is_same_v<Uids, PullUids>;
  if constexpr (kPulled) {
    if (uids.writtenCount() == 0) return 0;
  } else {
    if (uids.empty()) return 0;
  }
  Statement drop = connection.prepare(u"DELETE FROM pending_changes WHERE record_uid = ?");
  qint64 dropped = 0;
  const auto dropOne = [&](const QString& uid) {
    drop.reset();
    drop.bind(1, uid);
    drop.run();
    dropped += connection.changes();
  };
  if constexpr (kPulled) {
    uids.forEachWritten(dropOne);
  } else {
    for (const QString& uid : uids) dropOne(uid);
  }
  if (dropped > 0) connection.noteWritten(db.pendingChanges().sqlName());
  return dropped;
}

}  // namespace

struct SyncService::PullResult {
  PullCounts counts;
  std::optional<qint64> settledCursor;
};

// What one pull holds from its start to its commit.
struct SyncService::PullRun {
  explicit PullRun(AppDatabase& database) : db(database) {}

  QPointer<SyncService> owner;
  AppDatabase& db;
  std::shared_ptr<const CloudChangeWatcher> transport;
  std::shared_ptr<PendingChangesTracker> tracker;
  std::shared_ptr<const Sodium> sodium;
  QString userUid;
  QString documentUid;
  std::map<std::uint32_t, SecretBytes> keys;  // the current one among them
  std::uint32_t highestHeld = 0;
  qint64 nowMillis = 0;

  PullCounts counts;
  // The versions seen and the uids written.
  PullUids uids;
  std::vector<RetryResend> resends;
  std::optional<IncomingDays> days;
  std::optional<ApplyContext> context;
  bool holdExpired = false;
  std::optional<qint64> earliestHeldInWindow;
  bool heldOutsideWindow = false;
  // By missing key version, the lowest server time of a record passed
  // unread: once that key is held the window reaches back to it.
  std::map<std::uint32_t, qint64> skippedFloors;
  bool skippedFloorsChanged = false;

  void markWritten(const QString& recordType, const QString& recordUid, qint64 stamp) {
    if (const std::optional<QString> table = tableOfRecordType(recordType)) {
      tracker->recordEchoMark(recordUid, *table, stamp);
    }
    ++counts.applied;
    uids.insertWritten(recordUid);
  }

  void retryParked(TransactionContext& tx) {
    RetryResult result = retryParkedApplies(db, tx, parkedApplyOperation(*context));
    for (const RetriedRecord& record : result.applied) markWritten(record.recordType, record.recordUid, record.stamp);
    for (RetryResend& resend : result.resends) resends.push_back(std::move(resend));
  }

  // Opens the page's records not met before in this pull and applies them.
  void processPage(TransactionContext& tx, std::vector<SyncRecordContainer> page, bool inWindow);
  void advanceUidKey(TransactionContext& tx, bool caughtUp);
};

void SyncService::PullRun::processPage(TransactionContext& tx, std::vector<SyncRecordContainer> page, bool inWindow) {
  struct Kept {
    std::uint64_t millis = 0;
    bool deleted = false;
    std::optional<qint64> serverMicros;
  };
  std::vector<Kept> kept;
  SyncOpenBatch batch{userUid, documentUid, {}};
  bool uidKeyRecord = false;
  for (SyncRecordContainer& container : page) {
    if (!uids.insertVersion(container.recordUid, container.updatedAtMillis)) continue;
    uidKeyRecord = uidKeyRecord || container.recordUid == QLatin1StringView(kDocumentUidKeyRecordUid);
    kept.push_back(Kept{container.updatedAtMillis, container.deletedAt, container.serverUpdatedAt});
    batch.containers.push_back(std::move(container));
  }
  page = {};
  if (kept.empty()) return;
  if (uidKeyRecord) DocumentUidKeyStore(db).markDocumentUidKeySeen(tx, documentUid);

  SyncKeyCopies copies;
  for (const auto& [version, key] : keys)
    copies.emplace(version, std::make_shared<SecretBytes>(SecretBytes::copyOf(key.view())));
  std::vector<SyncPullRecord> opened = openSyncRecordBatch(sodium, std::move(copies), std::move(batch)).takeResult();

  std::map<QString, qint64> remember;
  std::vector<QString> forget;
  const auto rememberStamp = [&remember](const QString& uid, std::uint64_t millis) {
    qint64& stamp = remember[uid];
    stamp = std::max(stamp, static_cast<qint64>(millis));
  };
  for (std::size_t i = 0; i < opened.size(); ++i) {
    SyncPullRecord& record = opened[i];
    const Kept& meta = kept[i];
    const QString& uid = record.recordUid;
    if (const auto* missing = std::get_if<SyncKeyVersionMissing>(&record.outcome)) {
      rememberStamp(uid, meta.millis);
      ++counts.needsNewerKeyVersion;
      counts.missingKeyVersions.insert(missing->keyVersion);
      if (meta.serverMicros) {
        const auto [entry, added] = skippedFloors.try_emplace(missing->keyVersion, *meta.serverMicros);
        if (added || *meta.serverMicros < entry->second) {
          entry->second = std::min(entry->second, *meta.serverMicros);
          skippedFloorsChanged = true;
        }
      }
      if (!holdExpired && meta.serverMicros && missing->keyVersion > highestHeld) {
        if (inWindow) {
          earliestHeldInWindow = std::min(earliestHeldInWindow.value_or(*meta.serverMicros), *meta.serverMicros);
        } else {
          heldOutsideWindow = true;
        }
      }
    } else if (auto* decoded = std::get_if<SyncRecordDecoded>(&record.outcome)) {
      forget.push_back(uid);
      counts.junkRecordUids.erase(uid);
      const qint64 millis = static_cast<qint64>(meta.millis);
      const ApplyOutcome outcome =
          applyWireRow(*context, tx, meta.deleted, decoded->recordType, uid, decoded->row, millis);
      if (outcome.resend()) {
        resends.push_back(RetryResend{outcome.deleted(), decoded->recordType, uid,
                                      outcome.stampSecs().value_or((millis + 999) / 1000)});
      }
      if (outcome.stamp()) markWritten(decoded->recordType, uid, *outcome.stamp());
      ++counts.fetched;
      decoded->row = OrderedJson();
    } else {
      rememberStamp(uid, meta.millis);
      if (std::get<SyncRecordQuarantined>(record.outcome).reason.startsWith(kAuthenticationFailed)) {
        counts.junkRecordUids.insert(uid);
      }
    }
  }
  rememberSkippedRecordStamps(tx, remember);
  forgetSkippedRecordStamps(tx, forget);
}

void SyncService::PullRun::advanceUidKey(TransactionContext& tx, bool caughtUp) {
  const DocumentUidKeyStore store(db);
  std::optional<DocumentUidKeyState> state = store.readDocumentUidKeyState(tx, documentUid);
  if (!state) {
    if (!caughtUp || store.documentUidKeySeen(tx, documentUid)) return;
    const DocumentUidKeyBytes minted(mintDocumentUidKey());
    store.saveDocumentUidKey(tx, false, documentUid, minted.bytes());
    state = store.readDocumentUidKeyState(tx, documentUid);
    if (!state) return;
  }
  if (state->confirmed) {
    const NaturalKeyRewrite rewrite(db);
    if (rewrite.naturalKeyRewriteDue(tx, documentUid)) (void)rewrite.rewriteNaturalKeyUids(tx, documentUid);
    return;
  }
  requeueChange(tx.connection(), QString::fromLatin1(kDocumentUidKeyRecordUid),
                QString::fromLatin1(kDocumentUidKeyRecordType),
                QDateTime::fromSecsSinceEpoch(nowMillis / 1000, QTimeZone::utc()), false);
}

SyncService::WindowStart SyncService::startWindow(qint64 cursor, qint64 floor, bool mustRead) {
  if (settleCursor_ != cursor || (settled_ && (floor != cursor || mustRead))) {
    settleCursor_ = cursor;
    settleStopwatch_ = stopwatchFactory_();
    settled_ = false;
  }
  if (settled_) return WindowStart{true, false};
  return WindowStart{false, settleStopwatch_->elapsed() >= kSettleTime};
}

SyncService::PullResult SyncService::pullInTransaction(PullRun& run, TransactionContext& tx) {
  AppDatabase& db = run.db;
  Connection& connection = tx.connection();
  const QString& doc = run.documentUid;
  connection.execute("PRAGMA defer_foreign_keys = ON");

  const QString cursorKey = settingKeys::lastSyncedAt(doc);
  const QString cursorUidKey = settingKeys::lastSyncedAtRecordUid(doc);
  const QString floorKey = settingKeys::lastSyncedAtFloor(doc);
  const QString holdKey = settingKeys::keyHoldSince(doc);
  const QString skippedFloorKey = settingKeys::keySkippedFloor(doc);
  qint64 cursor = integerSetting(db, connection, cursorKey).value_or(0);
  QString cursorUid = readSetting(connection, db.settings(), cursorUidKey).value_or(QString());
  std::optional<std::int64_t> highest;
  if (cursor == 0) {
    highest = awaitOnApplication<std::optional<std::int64_t>>(
        [&run] { return run.transport->fetchHighestServerMicros(run.userUid, run.documentUid); });
  }

  run.days.emplace(IncomingDays::load(db, tx));
  run.context.emplace(ApplyContext{db, *run.days, doc, [tracker = run.tracker](const QString& uid, qint64 stamp) {
                                     return tracker->hasEchoMark(uid, stamp);
                                   }});
  countRetryAttempt(connection);
  run.retryParked(tx);

  const std::optional<qint64> holdSince = integerSetting(db, connection, holdKey);
  run.holdExpired = holdSince && run.nowMillis - *holdSince >= kKeyHoldMillis;
  run.earliestHeldInWindow.reset();
  run.heldOutsideWindow = false;

  // Records passed under a key that is held now: the window reads from the
  // earliest of them, settled or not.
  run.skippedFloors = skippedFloorsOf(readSetting(connection, db.settings(), skippedFloorKey));
  std::vector<std::uint32_t> arrived;
  std::optional<qint64> arrivedFloor;
  for (const auto& [version, micros] : run.skippedFloors) {
    if (!run.keys.contains(version)) continue;
    arrived.push_back(version);
    arrivedFloor = std::min(arrivedFloor.value_or(micros), micros);
  }
  if (arrivedFloor && *arrivedFloor < integerSetting(db, connection, floorKey).value_or(0)) {
    writeInteger(db, connection, floorKey, *arrivedFloor);
  }

  // The overlap window.
  bool windowComplete = true;
  std::optional<qint64> settledCursor;
  if (cursor > 0) {
    const qint64 floor = integerSetting(db, connection, floorKey).value_or(0);
    const QPointer<SyncService> owner = run.owner;
    const bool mustRead = arrivedFloor.has_value();
    const WindowStart start = awaitOnApplication<WindowStart>([owner, cursor, floor, mustRead] {
      if (!owner) throw StateError("the sync service stopped during its pull");
      return QtFuture::makeReadyFuture(owner->startWindow(cursor, floor, mustRead));
    });
    if (!start.skip) {
      std::optional<std::pair<QString, std::int64_t>> position;
      windowComplete = false;
      while (true) {
        std::vector<SyncRecordContainer> page =
            awaitOnApplication<std::vector<SyncRecordContainer>>([&run, &position, cursor, floor] {
              return run.transport->fetchRecordsInOverlapWindow(
                  run.userUid, run.documentUid, position ? position->first : QString(),
                  position ? std::optional(position->second) : std::nullopt, cursor, floor, kPage);
            });
        if (page.empty()) {
          windowComplete = true;
          break;
        }
        const std::size_t size = page.size();
        const SyncRecordContainer* last = lastStamped(page);
        if (last != nullptr) position.emplace(last->recordUid, *last->serverUpdatedAt);
        run.processPage(tx, std::move(page), true);
        if (last == nullptr) break;
        if (size < static_cast<std::size_t>(kPage)) {
          windowComplete = true;
          break;
        }
      }
      qint64 newFloor = 0;
      if (windowComplete && start.stillLongEnough) {
        newFloor = cursor;
        settledCursor = cursor;
      } else {
        newFloor = std::max(floor, std::max<qint64>(0, cursor - kWindowMicros));
      }
      if (run.earliestHeldInWindow) {
        newFloor = std::min(newFloor, *run.earliestHeldInWindow);
        settledCursor.reset();
      }
      writeInteger(db, connection, floorKey, newFloor);
    }
  }

  if (windowComplete) {
    for (const std::uint32_t version : arrived) run.skippedFloors.erase(version);
    run.skippedFloorsChanged = run.skippedFloorsChanged || !arrived.empty();
  }

  // The main pass.
  bool caughtUp = false;
  while (true) {
    std::vector<SyncRecordContainer> page =
        awaitOnApplication<std::vector<SyncRecordContainer>>([&run, &cursorUid, &cursor] {
          return run.transport->fetchRecordsUpdatedAfter(run.userUid, run.documentUid, cursorUid, cursor, kPage);
        });
    if (page.empty()) {
      caughtUp = true;
      break;
    }
    const std::size_t size = page.size();
    std::optional<std::pair<QString, std::int64_t>> next;
    if (const SyncRecordContainer* last = lastStamped(page)) next.emplace(last->recordUid, *last->serverUpdatedAt);
    run.processPage(tx, std::move(page), false);
    if (!next) break;
    cursorUid = next->first;
    cursor = next->second;
    writeInteger(db, connection, cursorKey, cursor);
    writeSetting(connection, db.settings(), cursorUidKey, cursorUid);
    if (size < static_cast<std::size_t>(kPage)) {
      caughtUp = true;
      break;
    }
  }

  const bool holding = run.heldOutsideWindow || run.earliestHeldInWindow.has_value();
  if (highest && cursor >= *highest && run.counts.needsNewerKeyVersion == 0) {
    const qint64 firstFloor = *highest - kWindowMicros;
    if (integerSetting(db, connection, floorKey).value_or(0) < firstFloor)
      writeInteger(db, connection, floorKey, firstFloor);
  }
  if (holding && !holdSince) {
    writeInteger(db, connection, holdKey, run.nowMillis);
  } else if (!holding && windowComplete && holdSince) {
    deleteSetting(connection, db.settings(), holdKey);
  }

  if (run.skippedFloorsChanged) {
    if (run.skippedFloors.empty()) {
      deleteSetting(connection, db.settings(), skippedFloorKey);
    } else {
      writeSetting(connection, db.settings(), skippedFloorKey, skippedFloorsText(run.skippedFloors));
    }
  }

  run.retryParked(tx);
  run.days->finish(db, tx);
  (void)dropPendingChanges(db, connection, run.uids);
  run.uids = PullUids();  // read no further: their room goes before the commit
  for (const RetryResend& resend : run.resends) {
    requeueChange(connection, resend.recordUid, resend.recordType,
                  QDateTime::fromSecsSinceEpoch(resend.stamp, QTimeZone::utc()), resend.deleted);
  }
  run.advanceUidKey(tx, caughtUp && run.counts.needsNewerKeyVersion == 0);
  run.counts.takeParked(summarizeParked(connection));
  return PullResult{std::move(run.counts), settledCursor};
}

QFuture<PullCounts> SyncService::pull() {
  auto run = std::make_shared<PullRun>(db_);
  run->owner = this;
  run->transport = transport_;
  run->tracker = tracker_;
  run->sodium = sodium_;
  run->userUid = userUid_;
  run->documentUid = documentUid_;
  for (const auto& [version, key] : heldKeys_) run->keys.emplace(version, SecretBytes::copyOf(key.view()));
  run->keys.insert_or_assign(dekVersion_, SecretBytes::copyOf(dek_.view()));
  run->highestHeld = run->keys.rbegin()->first;
  run->nowMillis = clock_->now().toMSecsSinceEpoch();
  QFuture<PullResult> committed =
      db_.transaction<PullResult>([run](TransactionContext& tx) { return pullInTransaction(*run, tx); });
  return thenOn(this, committed, [this](const PullResult& result) {
    if (result.settledCursor && result.settledCursor == settleCursor_) settled_ = true;
    return thenOn(this, tracker_->dropEchoMarksAtOrBelowCursor(), [counts = result.counts] { return counts; });
  });
}

ChangeTokenStream SyncService::watchChanges() {
  struct Forwarded {
    bool cancelled = false;
    std::unique_ptr<StreamSubscription> inner;
    void cancel() {
      cancelled = true;
      if (inner) inner->cancel();
    }
  };
  // What the subscriber holds: dropping it cancels the watch.
  class Held final : public StreamSubscription {
   public:
    explicit Held(std::shared_ptr<Forwarded> forwarded) : forwarded_(std::move(forwarded)) {}
    ~Held() override { forwarded_->cancel(); }
    void cancel() override { forwarded_->cancel(); }

   private:
    std::shared_ptr<Forwarded> forwarded_;
  };
  struct Cursor {
    qint64 micros = 0;
    QString uid;
  };
  AppDatabase* const db = &db_;
  return ChangeTokenStream([db, transport = transport_, userUid = userUid_, documentUid = documentUid_](
                               MarkerHandlers handlers) -> std::unique_ptr<StreamSubscription> {
    auto forwarded = std::make_shared<Forwarded>();
    QFuture<Cursor> read = db->transaction<Cursor>([db, documentUid](TransactionContext& tx) {
      Connection& connection = tx.connection();
      return Cursor{
          integerSetting(*db, connection, settingKeys::lastSyncedAt(documentUid)).value_or(0),
          readSetting(connection, db->settings(), settingKeys::lastSyncedAtRecordUid(documentUid)).value_or(QString())};
    });
    whenFinished(read, [forwarded, transport, userUid, documentUid,
                        handlers = std::move(handlers)](const QFuture<Cursor>& done) mutable {
      if (forwarded->cancelled) return;
      if (const std::exception_ptr failure = failureOf(done)) {
        if (handlers.onError) handlers.onError(failure);
        return;
      }
      const Cursor cursor = done.result();
      try {
        forwarded->inner =
            transport->watchRecordsAfter(userUid, documentUid, cursor.uid, cursor.micros).listen(handlers);
      } catch (...) {
        if (handlers.onError) handlers.onError(std::current_exception());
      }
    });
    return std::make_unique<Held>(std::move(forwarded));
  });
}

QFuture<qint64> SyncService::dropPendingChangesReplacedBy(std::set<QString> recordUids) {
  if (recordUids.empty()) return QtFuture::makeReadyFuture(qint64{0});
  AppDatabase* const db = &db_;
  return db->transaction<qint64>([db, recordUids = std::move(recordUids)](TransactionContext& tx) {
    return dropPendingChanges(*db, tx.connection(), recordUids);
  });
}

void SyncService::setHeldKeys(std::map<std::uint32_t, SecretBytes> keys) { heldKeys_ = std::move(keys); }

}  // namespace pv
