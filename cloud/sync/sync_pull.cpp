// The pull of SyncService in three steps, none of which waits on another
// thread. A short task of the document's worker reads what decides the
// fetch; the application's thread then reads the pages through the
// transport, each page opened on the pool and staged; last, one write
// transaction applies the staged pages with the cursor and window state.
// The apply reads that state again first: when another pull (or anything
// else) moved it meanwhile, the apply writes nothing and the pull starts
// over from the read.
#include <QDateTime>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <exception>
#include <memory>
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
#include "cloud/sync/pull_staging.h"
#include "cloud/sync/retry_parked.h"
#include "cloud/sync/sync_service.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/natural_key_uid.h"
#include "core/pool_task.h"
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
// Starts of one pull whose state kept moving before it failed.
constexpr int kPullAttempts = 8;

std::optional<qint64> integerText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

std::optional<qint64> integerSetting(AppDatabase& db, Connection& connection, const QString& key) {
  return integerText(readSetting(connection, db.settings(), key));
}

void writeInteger(AppDatabase& db, Connection& connection, const QString& key, qint64 value) {
  writeSetting(connection, db.settings(), key, QString::number(value));
}

// The settings a pull's fetch is decided from, as stored.
struct PullSettings {
  std::optional<QString> cursor;
  std::optional<QString> cursorUid;
  std::optional<QString> floor;
  std::optional<QString> holdSince;
  std::optional<QString> skippedFloors;
  friend bool operator==(const PullSettings&, const PullSettings&) = default;
};

PullSettings readPullSettings(AppDatabase& db, Connection& connection, const QString& doc) {
  const auto read = [&](const QString& key) { return readSetting(connection, db.settings(), key); };
  return PullSettings{read(settingKeys::lastSyncedAt(doc)), read(settingKeys::lastSyncedAtRecordUid(doc)),
                      read(settingKeys::lastSyncedAtFloor(doc)), read(settingKeys::keyHoldSince(doc)),
                      read(settingKeys::keySkippedFloor(doc))};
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

// A fetched page with the records new to the pull, waiting for its opening.
struct FetchedPage {
  bool window = false;
  bool uidKeyRecord = false;
  SyncOpenBatch batch;
  std::optional<std::pair<QString, std::int64_t>> cursorAfter;
};

// What the opening of a page tells the fetch, in the page's order.
struct OpenedSummary {
  qint64 decoded = 0;
  // Records under a key version not held: the version and the server time.
  std::vector<std::pair<std::uint32_t, std::optional<qint64>>> missing;
  // By uid: true for a record that failed authentication or whose fields did
  // not read, false for one that opened.
  std::vector<std::pair<QString, bool>> junk;
};

// Pool thread: opens the page's records, stages what the apply needs and
// sums up the rest.
OpenedSummary openAndStage(const Sodium& sodium, const SyncKeyCopies& copies, const FetchedPage& fetched,
                           PullStaging& staging) {
  StagedPage page;
  page.window = fetched.window;
  page.opened = !fetched.batch.containers.empty();
  page.uidKeyRecord = fetched.uidKeyRecord;
  page.cursorAfter = fetched.cursorAfter;
  OpenedSummary summary;
  const std::vector<SyncRecordContainer>& containers = fetched.batch.containers;
  std::vector<SyncPullRecord> opened = openSyncRecords(sodium, copies, fetched.batch);
  const auto rememberStamp = [&page](const QString& uid, std::uint64_t millis) {
    qint64& stamp = page.remember[uid];
    stamp = std::max(stamp, static_cast<qint64>(millis));
  };
  for (std::size_t i = 0; i < opened.size(); ++i) {
    SyncPullRecord& record = opened[i];
    const SyncRecordContainer& meta = containers[i];
    const QString& uid = record.recordUid;
    if (const auto* missing = std::get_if<SyncKeyVersionMissing>(&record.outcome)) {
      rememberStamp(uid, meta.updatedAtMillis);
      summary.missing.emplace_back(missing->keyVersion, meta.serverUpdatedAt);
    } else if (auto* decoded = std::get_if<SyncRecordDecoded>(&record.outcome)) {
      page.forget.push_back(uid);
      summary.junk.emplace_back(uid, false);
      ++summary.decoded;
      page.decoded.push_back(StagedRecord{std::move(decoded->recordType), uid,
                                          static_cast<qint64>(meta.updatedAtMillis), meta.deletedAt,
                                          std::move(decoded->row)});
    } else if (meta.unreadable) {
      // Its cloud copy is damaged: junk, when it has a uid to name it by.
      if (!uid.isEmpty()) summary.junk.emplace_back(uid, true);
    } else {
      rememberStamp(uid, meta.updatedAtMillis);
      if (std::get<SyncRecordQuarantined>(record.outcome).reason.startsWith(kAuthenticationFailed)) {
        summary.junk.emplace_back(uid, true);
      }
    }
  }
  staging.append(page);
  return summary;
}

}  // namespace

struct SyncService::PullResult {
  PullCounts counts;
  std::optional<qint64> settledCursor;
};

// One start of a pull, from its read to its commit: its fetch runs on the
// application's thread (its openings on the pool), and only once that has
// ended its apply on the worker.
struct SyncService::PullRun : std::enable_shared_from_this<PullRun> {
  explicit PullRun(AppDatabase& database) : db(database) {}

  QPointer<SyncService> owner;
  std::shared_ptr<QPromise<PullResult>> promise;
  int attempt = 1;
  AppDatabase& db;
  std::shared_ptr<const CloudChangeWatcher> transport;
  std::shared_ptr<PendingChangesTracker> tracker;
  std::shared_ptr<const Sodium> sodium;
  QString userUid;
  QString documentUid;
  std::map<std::uint32_t, SecretBytes> keys;  // the current one among them
  std::uint32_t highestHeld = 0;
  qint64 nowMillis = 0;
  std::function<void()> beforeApply;

  // Read.
  PullSettings settings;
  std::optional<qint64> holdSince;
  qint64 readCursor = 0;
  qint64 windowFloor = 0;  // the floor the window reads from
  std::vector<std::uint32_t> arrived;
  std::optional<qint64> arrivedFloor;

  // Fetch.
  enum class Pass { window, main, done };
  Pass pass = Pass::main;
  std::optional<std::int64_t> highest;
  bool windowRead = false;
  WindowStart window;
  bool windowComplete = true;
  std::optional<std::pair<QString, std::int64_t>> windowPosition;
  // The main pass's cursor, moved by every page with a server time.
  qint64 cursor = 0;
  QString cursorUid;
  bool caughtUp = false;
  bool fetching = false;
  bool opening = false;
  bool failed = false;
  std::deque<FetchedPage> toOpen;
  std::shared_ptr<PullStaging> staging;

  PullCounts counts;
  // The versions seen and the uids written.
  PullUids uids;
  bool holdExpired = false;
  std::optional<qint64> earliestHeldInWindow;
  bool heldOutsideWindow = false;
  // By missing key version, the lowest server time of a record passed
  // unread: once that key is held the window reaches back to it.
  std::map<std::uint32_t, qint64> skippedFloors;
  bool skippedFloorsChanged = false;
  qint64 newFloor = 0;
  std::optional<qint64> settledCursor;

  // Apply.
  std::vector<RetryResend> resends;
  std::optional<IncomingDays> days;
  std::optional<ApplyContext> context;

  void read();
  void readDone(const PullSettings& stored);
  void fetchNext();
  void fetched(std::vector<SyncRecordContainer> page);
  void queue(std::vector<SyncRecordContainer> page, bool inWindow,
             std::optional<std::pair<QString, std::int64_t>> cursorAfter);
  void pump();
  void open(FetchedPage page);
  void opened(bool inWindow, const OpenedSummary& summary);
  void apply();
  void fail(std::exception_ptr failure);
  // Whether the service still lives; fails the pull when it does not.
  bool ownerLives();
  // Runs `step` with the value once `future` has finished on the
  // application's thread, or fails the pull.
  template <class T, class Step>
  void then(QFuture<T> future, Step step);

  std::optional<PullResult> applyInTransaction(TransactionContext& tx);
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
  void applyPage(TransactionContext& tx, const StagedPage& page);
  void advanceUidKey(TransactionContext& tx, bool caughtUpNow);
};

template <class T, class Step>
void SyncService::PullRun::then(QFuture<T> future, Step step) {
  whenFinished(std::move(future), [self = shared_from_this(), step = std::move(step)](const QFuture<T>& done) mutable {
    if (self->failed) return;
    if (const std::exception_ptr failure = failureOf(done)) {
      self->fail(failure);
      return;
    }
    if (!holdsValue(done)) {
      self->fail(std::make_exception_ptr(StateError("the pull's call was cancelled")));
      return;
    }
    try {
      if constexpr (std::is_void_v<T>) {
        step();
      } else {
        step(done.result());
      }
    } catch (...) {
      self->fail(std::current_exception());
    }
  });
}

void SyncService::PullRun::fail(std::exception_ptr failure) {
  if (failed) return;
  failed = true;
  toOpen.clear();
  promise->setException(std::move(failure));
  promise->finish();
}

bool SyncService::PullRun::ownerLives() {
  if (owner) return true;
  fail(std::make_exception_ptr(StateError("the sync service stopped during its pull")));
  return false;
}

void SyncService::PullRun::read() {
  AppDatabase* const database = &db;
  then(db.run<PullSettings>([database, doc = documentUid](Connection& connection) {
    return readPullSettings(*database, connection, doc);
  }),
       [this](const PullSettings& stored) { readDone(stored); });
}

void SyncService::PullRun::readDone(const PullSettings& stored) {
  if (!ownerLives()) return;
  settings = stored;
  readCursor = integerText(settings.cursor).value_or(0);
  cursor = readCursor;
  cursorUid = settings.cursorUid.value_or(QString());
  holdSince = integerText(settings.holdSince);
  holdExpired = holdSince && nowMillis - *holdSince >= kKeyHoldMillis;

  // Records passed under a key that is held now: the window reads from the
  // earliest of them, settled or not.
  skippedFloors = skippedFloorsOf(settings.skippedFloors);
  for (const auto& [version, micros] : skippedFloors) {
    if (!keys.contains(version)) continue;
    arrived.push_back(version);
    arrivedFloor = std::min(arrivedFloor.value_or(micros), micros);
  }
  windowFloor = integerText(settings.floor).value_or(0);
  if (arrivedFloor && *arrivedFloor < windowFloor) windowFloor = *arrivedFloor;

  if (readCursor == 0) {
    then(transport->fetchHighestServerMicros(userUid, documentUid), [this](std::optional<std::int64_t> newest) {
      highest = newest;
      fetchNext();
    });
    return;
  }
  window = owner->startWindow(readCursor, windowFloor, arrivedFloor.has_value());
  if (!window.skip) {
    windowRead = true;
    windowComplete = false;
    pass = Pass::window;
  }
  fetchNext();
}

void SyncService::PullRun::fetchNext() {
  if (!ownerLives()) return;
  fetching = true;
  if (pass == Pass::window) {
    then(transport->fetchRecordsInOverlapWindow(userUid, documentUid,
                                                windowPosition ? windowPosition->first : QString(),
                                                windowPosition ? std::optional(windowPosition->second) : std::nullopt,
                                                readCursor, windowFloor, kPage),
         [this](std::vector<SyncRecordContainer> records) { fetched(std::move(records)); });
  } else {
    then(transport->fetchRecordsUpdatedAfter(userUid, documentUid, cursorUid, cursor, kPage),
         [this](std::vector<SyncRecordContainer> records) { fetched(std::move(records)); });
  }
}

void SyncService::PullRun::fetched(std::vector<SyncRecordContainer> page) {
  fetching = false;
  const std::size_t size = page.size();
  const SyncRecordContainer* last = lastStamped(page);
  std::optional<std::pair<QString, std::int64_t>> next;
  if (last != nullptr) next.emplace(last->recordUid, *last->serverUpdatedAt);
  if (pass == Pass::window) {
    if (size == 0) {
      windowComplete = true;
      pass = Pass::main;
    } else {
      if (next) windowPosition = next;
      queue(std::move(page), true, std::nullopt);
      if (!next) {
        pass = Pass::main;
      } else if (size < static_cast<std::size_t>(kPage)) {
        windowComplete = true;
        pass = Pass::main;
      }
    }
  } else if (size == 0) {
    caughtUp = true;
    pass = Pass::done;
  } else {
    queue(std::move(page), false, next);
    if (!next) {
      pass = Pass::done;
    } else {
      cursorUid = next->first;
      cursor = next->second;
      if (size < static_cast<std::size_t>(kPage)) {
        caughtUp = true;
        pass = Pass::done;
      }
    }
  }
  pump();
}

void SyncService::PullRun::queue(std::vector<SyncRecordContainer> page, bool inWindow,
                                 std::optional<std::pair<QString, std::int64_t>> cursorAfter) {
  FetchedPage kept{inWindow, false, SyncOpenBatch{userUid, documentUid, {}}, std::move(cursorAfter)};
  for (SyncRecordContainer& container : page) {
    if (!uids.insertVersion(container.recordUid, container.updatedAtMillis)) continue;
    kept.uidKeyRecord = kept.uidKeyRecord || container.recordUid == QLatin1StringView(kDocumentUidKeyRecordUid);
    kept.batch.containers.push_back(std::move(container));
  }
  // A page with nothing new and no cursor to move leaves nothing to apply.
  if (kept.batch.containers.empty() && !kept.cursorAfter) return;
  toOpen.push_back(std::move(kept));
}

// One page fetching and one opening at a time, and at most one waiting for
// its opening: the fetch runs ahead of the pool by a page, no more.
void SyncService::PullRun::pump() {
  if (failed) return;
  if (!opening && !toOpen.empty()) {
    FetchedPage next = std::move(toOpen.front());
    toOpen.pop_front();
    open(std::move(next));
  }
  if (!fetching && pass != Pass::done && toOpen.empty()) {
    fetchNext();
  } else if (pass == Pass::done && !fetching && !opening && toOpen.empty()) {
    apply();
  }
}

void SyncService::PullRun::open(FetchedPage page) {
  opening = true;
  SyncKeyCopies copies;
  for (const auto& [version, key] : keys)
    copies.emplace(version, std::make_shared<SecretBytes>(SecretBytes::copyOf(key.view())));
  const bool inWindow = page.window;
  then(runOnPool<OpenedSummary>([opener = sodium, copies = std::move(copies), fetchedPage = std::move(page),
                                 into = staging] { return openAndStage(*opener, copies, fetchedPage, *into); }),
       [this, inWindow](const OpenedSummary& summary) { opened(inWindow, summary); });
}

void SyncService::PullRun::opened(bool inWindow, const OpenedSummary& summary) {
  opening = false;
  for (const auto& [version, serverMicros] : summary.missing) {
    ++counts.needsNewerKeyVersion;
    counts.missingKeyVersions.insert(version);
    if (serverMicros) {
      const auto [entry, added] = skippedFloors.try_emplace(version, *serverMicros);
      if (added || *serverMicros < entry->second) {
        entry->second = std::min(entry->second, *serverMicros);
        skippedFloorsChanged = true;
      }
    }
    if (!holdExpired && serverMicros && version > highestHeld) {
      if (inWindow) {
        earliestHeldInWindow = std::min(earliestHeldInWindow.value_or(*serverMicros), *serverMicros);
      } else {
        heldOutsideWindow = true;
      }
    }
  }
  for (const auto& [uid, failedToOpen] : summary.junk) {
    if (failedToOpen) {
      counts.junkRecordUids.insert(uid);
    } else {
      counts.junkRecordUids.erase(uid);
    }
  }
  counts.fetched += summary.decoded;
  pump();
}

void SyncService::PullRun::apply() {
  if (!ownerLives()) return;
  if (windowRead) {
    if (windowComplete && window.stillLongEnough) {
      newFloor = readCursor;
      settledCursor = readCursor;
    } else {
      newFloor = std::max(windowFloor, std::max<qint64>(0, readCursor - kWindowMicros));
    }
    if (earliestHeldInWindow) {
      newFloor = std::min(newFloor, *earliestHeldInWindow);
      settledCursor.reset();
    }
  }
  // No record of the passes can add back a version that is held.
  if (windowComplete) {
    for (const std::uint32_t version : arrived) skippedFloors.erase(version);
    skippedFloorsChanged = skippedFloorsChanged || !arrived.empty();
  }
  if (beforeApply) beforeApply();
  const std::shared_ptr<PullRun> self = shared_from_this();
  then(db.transaction<std::optional<PullResult>>(
           [self](TransactionContext& tx) { return self->applyInTransaction(tx); }),
       [this](std::optional<PullResult> result) {
         if (result) {
           promise->addResult(std::move(*result));
           promise->finish();
           return;
         }
         if (!ownerLives()) return;
         if (attempt >= kPullAttempts) {
           fail(std::make_exception_ptr(StateError("the pull's cursor kept moving while it fetched")));
           return;
         }
         owner->startPull(promise, attempt + 1);
       });
}

void SyncService::PullRun::applyPage(TransactionContext& tx, const StagedPage& page) {
  if (!page.opened) return;
  if (page.uidKeyRecord) DocumentUidKeyStore(db).markDocumentUidKeySeen(tx, documentUid);
  for (const StagedRecord& record : page.decoded) {
    const ApplyOutcome outcome = applyWireRow(*context, tx, record.deleted, record.recordType, record.recordUid,
                                              record.row, record.stampMillis);
    if (outcome.resend()) {
      resends.push_back(RetryResend{outcome.deleted(), record.recordType, record.recordUid,
                                    outcome.stampSecs().value_or((record.stampMillis + 999) / 1000)});
    }
    if (outcome.stamp()) markWritten(record.recordType, record.recordUid, *outcome.stamp());
  }
  rememberSkippedRecordStamps(tx, page.remember);
  forgetSkippedRecordStamps(tx, page.forget);
}

void SyncService::PullRun::advanceUidKey(TransactionContext& tx, bool caughtUpNow) {
  const DocumentUidKeyStore store(db);
  std::optional<DocumentUidKeyState> state = store.readDocumentUidKeyState(tx, documentUid);
  if (!state) {
    if (!caughtUpNow || store.documentUidKeySeen(tx, documentUid)) return;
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

// Worker thread: the pull's one write. None when the settings it was fetched
// from have moved.
std::optional<SyncService::PullResult> SyncService::PullRun::applyInTransaction(TransactionContext& tx) {
  Connection& connection = tx.connection();
  const QString& doc = documentUid;
  connection.execute("PRAGMA defer_foreign_keys = ON");
  if (readPullSettings(db, connection, doc) != settings) return std::nullopt;

  const QString cursorKey = settingKeys::lastSyncedAt(doc);
  const QString cursorUidKey = settingKeys::lastSyncedAtRecordUid(doc);
  const QString floorKey = settingKeys::lastSyncedAtFloor(doc);
  const QString holdKey = settingKeys::keyHoldSince(doc);
  const QString skippedFloorKey = settingKeys::keySkippedFloor(doc);

  days.emplace(IncomingDays::load(db, tx));
  context.emplace(ApplyContext{db, *days, doc, [tracker = tracker](const QString& uid, qint64 stamp) {
                                 return tracker->hasEchoMark(uid, stamp);
                               }});
  countRetryAttempt(connection);
  retryParked(tx);

  if (arrivedFloor && *arrivedFloor < integerSetting(db, connection, floorKey).value_or(0)) {
    writeInteger(db, connection, floorKey, *arrivedFloor);
  }

  // The overlap window's pages, then the main pass's.
  std::optional<StagedPage> page = staging->takeNext();
  for (; page && page->window; page = staging->takeNext()) applyPage(tx, *page);
  if (windowRead) writeInteger(db, connection, floorKey, newFloor);
  for (; page; page = staging->takeNext()) {
    applyPage(tx, *page);
    if (page->cursorAfter) {
      writeInteger(db, connection, cursorKey, page->cursorAfter->second);
      writeSetting(connection, db.settings(), cursorUidKey, page->cursorAfter->first);
    }
  }
  staging.reset();

  const bool holding = heldOutsideWindow || earliestHeldInWindow.has_value();
  if (highest && cursor >= *highest && counts.needsNewerKeyVersion == 0) {
    const qint64 firstFloor = *highest - kWindowMicros;
    if (integerSetting(db, connection, floorKey).value_or(0) < firstFloor)
      writeInteger(db, connection, floorKey, firstFloor);
  }
  if (holding && !holdSince) {
    writeInteger(db, connection, holdKey, nowMillis);
  } else if (!holding && windowComplete && holdSince) {
    deleteSetting(connection, db.settings(), holdKey);
  }

  if (skippedFloorsChanged) {
    if (skippedFloors.empty()) {
      deleteSetting(connection, db.settings(), skippedFloorKey);
    } else {
      writeSetting(connection, db.settings(), skippedFloorKey, skippedFloorsText(skippedFloors));
    }
  }

  retryParked(tx);
  days->finish(db, tx);
  (void)dropPendingChanges(db, connection, uids);
  uids = PullUids();  // read no further: their room goes before the commit
  for (const RetryResend& resend : resends) {
    requeueChange(connection, resend.recordUid, resend.recordType,
                  QDateTime::fromSecsSinceEpoch(resend.stamp, QTimeZone::utc()), resend.deleted);
  }
  advanceUidKey(tx, caughtUp && counts.needsNewerKeyVersion == 0);
  counts.takeParked(summarizeParked(connection));
  return PullResult{std::move(counts), settledCursor};
}

void SyncService::startPull(std::shared_ptr<QPromise<PullResult>> promise, int attempt) {
  auto run = std::make_shared<PullRun>(db_);
  run->owner = this;
  run->promise = std::move(promise);
  run->attempt = attempt;
  run->transport = transport_;
  run->tracker = tracker_;
  run->sodium = sodium_;
  run->userUid = userUid_;
  run->documentUid = documentUid_;
  for (const auto& [version, key] : heldKeys_) run->keys.emplace(version, SecretBytes::copyOf(key.view()));
  run->keys.insert_or_assign(dekVersion_, SecretBytes::copyOf(dek_.view()));
  run->highestHeld = run->keys.rbegin()->first;
  run->nowMillis = clock_->now().toMSecsSinceEpoch();
  run->beforeApply = beforeApply_;
  run->staging = std::make_shared<PullStaging>(sodium_, pullHeldBytes_);
  run->read();
}

QFuture<PullCounts> SyncService::pull() {
  auto promise = std::make_shared<QPromise<PullResult>>();
  promise->start();
  const QFuture<PullResult> committed = promise->future();
  startPull(std::move(promise), 1);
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
