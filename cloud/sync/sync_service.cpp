#include "cloud/sync/sync_service.h"

#include <QDateTime>
#include <QDebug>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <array>
#include <deque>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "cloud/keys/codec/batch_planner.h"
#include "cloud/keys/codec/record_to_write.h"
#include "cloud/keys/codec/sync_record_batch.h"
#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/sync/fixed_uid_records.h"
#include "cloud/sync/pending_changes_tracker.h"
#include "cloud/sync/pull_staging.h"
#include "cloud/sync/wire_row.h"
#include "core/future_watch.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/engine/transaction_context.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/statement.h"
#include "database/migration/seeding.h"
#include "database/schema/settings_store.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/stamps/natural_key_inserts.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

const QString kChildrenQueuedOnce = QStringLiteral("children.queuedOnce");

// Their uids derive from the document uid key: they wait until it is
// confirmed.
const std::vector<QString> kNaturalKeyTypes{QStringLiteral("InvestmentPrice"), QStringLiteral("BudgetLimitHistory"),
                                            QStringLiteral("ExchangeRate"), QStringLiteral("Reconciliation")};

bool isRefusal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SyncWriteRefused&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The scope of a live transaction, none for every other record. Throws
// StateError for an account uid the store's rules would refuse.
ScopedFetchMetadata scopeOf(const PendingChange& entry, const OrderedJson& row) {
  if (entry.deletedAt || entry.recordType != QLatin1StringView("Transaction")) return {};
  const auto date = row.find("date");
  const auto refs = row.find("$refs");
  if (date == row.end() || !date->is_number_integer() || refs == row.end() || !refs->is_object()) return {};
  const auto account = refs->find("account_id");
  if (account == refs->end() || !account->is_string()) return {};
  const QString accountUid = QString::fromStdString(account->get<std::string>());
  if (!isOpaqueUid(accountUid)) {
    throw StateError(("Sync push pre-validation: " + entry.recordType + u' ' + entry.recordUid +
                      " is scoped to account uid \"" + accountUid +
                      "\", which is not an opaque 32-hex id and would be refused by the server rules ([Q-205] "
                      "accountId shape). Never-synced documents are repaired automatically on open; an "
                      "already-synced document with such an account uid needs an Orchestrator-routed repair.")
                         .toStdString());
  }
  return ScopedFetchMetadata{date->get<std::int64_t>() / 86400, accountUid};
}

}  // namespace

struct SyncService::Drain {
  bool isolate = false;
  QPromise<PushOutcome> promise;
  PushOutcome outcome;
  qint64 accountRefusals = 0;
  int budget = kIsolationBudget;
  qint64 newestStamp = 0;
  std::vector<QString> skippedTypes;
  std::optional<PendingChangesCursor> cursor;
  bool lastPage = false;
};

namespace {

template <class Drain>
void fail(Drain& drain, std::exception_ptr failure) {
  drain.promise.setException(std::move(failure));
  drain.promise.finish();
}

}  // namespace

struct SyncService::Batch {
  std::vector<SyncRowChange> changes;
  std::vector<ScopedFetchMetadata> scopes;
  std::vector<QString> refused;
  // After sealing: the records to write, in order.
  std::vector<RecordToWrite> records;
  std::vector<bool> written;
  // The isolation's work still to do, front first.
  struct Step {
    std::size_t lo = 0;
    std::size_t hi = 0;
    bool write = false;  // else a refused range to cut
  };
  std::deque<Step> steps;
};

SyncService::SyncService(AppDatabase& db, std::shared_ptr<const CloudChangeWatcher> transport,
                         std::shared_ptr<const Clock> clock,
                         QString userUid, QString documentUid, SecretBytes dek, std::uint32_t dekVersion,
                         std::shared_ptr<const Sodium> sodium)
    : db_(db),
      transport_(std::move(transport)),
      userUid_(std::move(userUid)),
      documentUid_(std::move(documentUid)),
      dek_(std::move(dek)),
      dekVersion_(dekVersion),
      sodium_(std::move(sodium)),
      clock_(std::move(clock)),
      tracker_(std::make_shared<PendingChangesTracker>(db, *clock_)),
      pullHeldBytes_(PullStaging::kHeldBytes),
      stopwatchFactory_([clock = clock_] { return std::make_unique<RealSettleStopwatch>(clock); }) {}

// A pull still running keeps the tracker; it launches no scan from now on.
SyncService::~SyncService() { (void)tracker_->stop(); }

void SyncService::start() { tracker_->start(); }

QFuture<void> SyncService::stop() { return tracker_->stop(); }

QFuture<bool> SyncService::uidKeyConfirmed() { return DocumentUidKeyStore(db_).documentUidKeyConfirmed(documentUid_); }

QFuture<qint64> SyncService::restampJunkRecords(std::set<QString> junkUids) {
  if (junkUids.empty()) return QtFuture::makeReadyFuture(qint64{0});
  AppDatabase* const db = &db_;
  QFuture<qint64> restamped = db->transaction<qint64>([db, junkUids = std::move(junkUids)](TransactionContext& tx) {
    Connection& connection = tx.connection();
    qint64 count = 0;
    for (const PendingChange& entry : readPendingChanges(connection, db->pendingChanges())) {
      if (!junkUids.contains(entry.recordUid)) continue;
      ++count;
      const std::optional<std::string_view> table = syncableTableOfRecordType(entry.recordType.toStdString());
      if (!table) continue;
      const QString name = QString::fromLatin1(table->data(), static_cast<qsizetype>(table->size()));
      StampedRows rows;
      rows.uids = QStringList{entry.recordUid};
      const qint64 stamp = StoredMoment(db->editStampFor(tx, name, rows)).seconds();
      Statement update = connection.prepare(
          QStringLiteral("UPDATE %1 SET \"updated_at\" = ?, \"deleted_at\" = CASE WHEN \"deleted_at\" IS NULL "
                         "THEN NULL ELSE ? END WHERE \"uid\" = ?")
              .arg(internal::quotedIdentifier(name)));
      update.bindAll(std::array<SqlValue, 3>{stamp, stamp, entry.recordUid});
      update.run();
      connection.noteWritten(name);  // the tracker queues it again
    }
    return count;
  });
  return thenOn(this, restamped, [this, db](qint64 count) -> QFuture<qint64> {
    if (count == 0) return QtFuture::makeReadyFuture(count);
    return thenOn(this, addIntegrityRepairs(*db, count), [count] { return count; });
  });
}

QFuture<qint64> SyncService::push(UidsCallback childrenDropped, UidsCallback tooLarge, UidsCallback refused) {
  return thenOn(this, drain(false),
                [childrenDropped = std::move(childrenDropped), tooLarge = std::move(tooLarge),
                 refused = std::move(refused)](const PushOutcome& outcome) {
                  const auto tell = [](const UidsCallback& callback, const std::set<QString>& uids) {
                    if (callback && !uids.empty()) callback(uids);
                  };
                  tell(refused, outcome.refused);
                  tell(tooLarge, outcome.tooLarge);
                  tell(childrenDropped, outcome.childrenDropped);
                  return outcome.pushed;
                });
}

QFuture<PushOutcome> SyncService::pushIsolatingRefused() { return drain(true); }

QFuture<PushOutcome> SyncService::drain(bool isolate) {
  auto state = std::make_shared<Drain>();
  state->isolate = isolate;
  state->promise.start();
  QFuture<PushOutcome> result = state->promise.future();
  AppDatabase* const db = &db_;
  const QString documentUid = documentUid_;
  whenFinished(this, tracker_->scanNow(), [this, state, db, documentUid](const QFuture<void>& scanned) {
    if (const std::exception_ptr failure = failureOf(scanned)) {
      fail(*state, failure);
      return;
    }
    struct Start {
      std::optional<qint64> newest;
      bool confirmed = false;
    };
    // The snapshot: entries stamped later than the newest one now queued
    // wait for the next drain.
    QFuture<Start> started = db->transaction<Start>([db, documentUid](TransactionContext& tx) {
      Connection& connection = tx.connection();
      if (!readSetting(connection, db->settings(), kChildrenQueuedOnce)) {
        (void)queueTransactionsWithChildren(connection);
        writeSetting(connection, db->settings(), kChildrenQueuedOnce, QStringLiteral("1"));
      }
      return Start{newestPendingStamp(connection), DocumentUidKeyStore(*db).documentUidKeyConfirmed(tx, documentUid)};
    });
    whenFinished(this, started, [this, state](const QFuture<Start>& ended) {
      if (const std::exception_ptr failure = failureOf(ended)) {
        fail(*state, failure);
        return;
      }
      const Start start = ended.result();
      if (!start.newest) {
        finish(state);
        return;
      }
      state->newestStamp = *start.newest;
      if (!start.confirmed) state->skippedTypes = kNaturalKeyTypes;
      nextBatch(state);
    });
  });
  return result;
}

void SyncService::nextBatch(const std::shared_ptr<Drain>& drain) {
  if (drain->lastPage) {
    finish(drain);
    return;
  }
  if (beforeBatch_) beforeBatch_();
  AppDatabase* const db = &db_;
  struct Page {
    std::shared_ptr<Batch> batch;
    std::optional<PendingChangesCursor> cursor;
    bool last = true;
    qint64 accountRefusals = 0;
  };
  QFuture<Page> read = db->transaction<Page>([db, after = drain->cursor, newest = drain->newestStamp,
                                              skipped = drain->skippedTypes](TransactionContext& tx) {
    const std::vector<PendingChange> entries = readPendingChangesPage(
        tx.connection(), db->pendingChanges(), after, newest, skipped, static_cast<int>(BatchPlanner::kBatchSize));
    Page page;
    page.batch = std::make_shared<Batch>();
    page.last = entries.size() < BatchPlanner::kBatchSize;
    if (!entries.empty()) page.cursor = PendingChangesCursor{entries.back().updatedAt.seconds(), entries.back().recordUid};
    for (const PendingChange& entry : entries) {
      std::optional<OrderedJson> row;
      try {
        if (fixedUidRecordOf(entry.recordType) != nullptr) {
          row = readRowForPush(*db, tx, entry.recordType, entry.recordUid);
          if (!row) {
            // Nothing to send any more: the entry goes, whatever its stamp.
            dropPendingChange(tx.connection(), entry.recordUid);
            continue;
          }
        } else if (entry.deletedAt) {
          row = wireTombstoneRow(entry.recordUid);
        } else {
          row = readRowForPush(*db, tx, entry.recordType, entry.recordUid);
          if (!row) row = wireTombstoneRow(entry.recordUid);
        }
      } catch (const WireParentUnavailable& unavailable) {
        qWarning().noquote() << "SyncService:" << unavailable.what();
        page.batch->refused.push_back(entry.recordUid);
        continue;
      }
      ScopedFetchMetadata scope;
      try {
        scope = scopeOf(entry, *row);
      } catch (const StateError& wrongShape) {
        qWarning().noquote() << wrongShape.what();
        page.batch->refused.push_back(entry.recordUid);
        ++page.accountRefusals;
        continue;
      }
      page.batch->changes.push_back(SyncRowChange{entry.recordType, entry.recordUid, std::move(*row), entry.deletedAt,
                                                  static_cast<std::uint64_t>(entry.updatedAt.millis())});
      page.batch->scopes.push_back(std::move(scope));
    }
    return page;
  });
  whenFinished(this, read, [this, drain](const QFuture<Page>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      fail(*drain, failure);
      return;
    }
    Page page = ended.result();
    drain->cursor = page.cursor;
    drain->lastPage = page.last;
    drain->accountRefusals += page.accountRefusals;
    for (const QString& uid : page.batch->refused) drain->outcome.refused.insert(uid);
    if (page.batch->changes.empty()) {
      nextBatch(drain);
      return;
    }
    seal(drain, std::move(page.batch));
  });
}

void SyncService::seal(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch) {
  SyncSealBatch sealing{userUid_, documentUid_, dekVersion_, batch->changes};
  QFuture<std::vector<SyncPushRecord>> sealed;
  try {
    sealed = sealSyncRecordBatch(sodium_, std::make_shared<SecretBytes>(SecretBytes::copyOf(dek_.view())),
                                 std::move(sealing));
  } catch (...) {
    fail(*drain, std::current_exception());
    return;
  }
  whenFinished(this, sealed, [this, drain, batch](const QFuture<std::vector<SyncPushRecord>>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      fail(*drain, failure);
      return;
    }
    std::vector<SyncPushRecord> pushed = ended.result();
    for (std::size_t i = 0; i < pushed.size(); ++i) {
      SyncPushRecord& record = pushed[i];
      if (record.childrenDropped) drain->outcome.childrenDropped.insert(record.recordUid);
      if (auto* container = std::get_if<SyncRecordContainer>(&record.outcome)) {
        batch->records.push_back(RecordToWrite{std::move(*container), batch->scopes[i]});
      } else {
        drain->outcome.tooLarge.insert(record.recordUid);
      }
    }
    batch->changes.clear();
    batch->scopes.clear();
    if (batch->records.empty()) {
      nextBatch(drain);
      return;
    }
    batch->written.assign(batch->records.size(), false);
    write(drain, std::move(batch));
  });
}

void SyncService::write(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch) {
  whenFinished(this, transport_->writeRecords(userUid_, documentUid_, batch->records),
               [this, drain, batch](const QFuture<void>& ended) {
                 const std::exception_ptr failure = failureOf(ended);
                 if (!failure) {
                   batch->written.assign(batch->records.size(), true);
                   clearWritten(drain, batch);
                 } else if (drain->isolate && isRefusal(failure)) {
                   isolate(drain, batch);
                 } else {
                   fail(*drain, failure);
                 }
               });
}

// Bisection of a refused batch, depth first: each half is written alone while
// the drain's budget lasts; a refused half is cut again; a refused single
// record, and whatever the budget cannot reach, is held aside.
void SyncService::isolate(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch) {
  batch->steps.push_back(Batch::Step{0, batch->records.size(), false});
  isolateNext(drain, std::move(batch));
}

void SyncService::isolateNext(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch) {
  const auto holdAside = [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) drain->outcome.refused.insert(batch->records[i].container.recordUid);
  };
  while (!batch->steps.empty()) {
    const Batch::Step step = batch->steps.front();
    batch->steps.pop_front();
    if (!step.write) {
      if (step.hi - step.lo < 2) {
        holdAside(step.lo, step.hi);
        continue;
      }
      const std::size_t mid = step.lo + (step.hi - step.lo) / 2;
      batch->steps.push_front(Batch::Step{mid, step.hi, true});
      batch->steps.push_front(Batch::Step{step.lo, mid, true});
      continue;
    }
    if (drain->budget <= 0) {
      holdAside(step.lo, step.hi);
      continue;
    }
    --drain->budget;
    const std::vector<RecordToWrite> half(batch->records.begin() + static_cast<std::ptrdiff_t>(step.lo),
                                          batch->records.begin() + static_cast<std::ptrdiff_t>(step.hi));
    whenFinished(this, transport_->writeRecords(userUid_, documentUid_, half),
                 [this, drain, batch, step](const QFuture<void>& ended) {
                   const std::exception_ptr failure = failureOf(ended);
                   if (!failure) {
                     for (std::size_t i = step.lo; i < step.hi; ++i) batch->written[i] = true;
                   } else if (isRefusal(failure)) {
                     batch->steps.push_front(Batch::Step{step.lo, step.hi, false});
                   } else {
                     fail(*drain, failure);
                     return;
                   }
                   isolateNext(drain, batch);
                 });
    return;
  }
  clearWritten(drain, std::move(batch));
}

void SyncService::clearWritten(const std::shared_ptr<Drain>& drain, std::shared_ptr<Batch> batch) {
  std::vector<std::pair<QString, qint64>> written;
  for (std::size_t i = 0; i < batch->records.size(); ++i) {
    if (batch->written[i]) {
      const SyncRecordContainer& c = batch->records[i].container;
      written.emplace_back(c.recordUid, static_cast<qint64>(c.updatedAtMillis / 1000));
    }
  }
  if (written.empty()) {
    nextBatch(drain);
    return;
  }
  AppDatabase* const db = &db_;
  const qint64 count = static_cast<qint64>(written.size());
  QFuture<void> cleared = db->transaction<void>([db, written = std::move(written)](TransactionContext& tx) {
    std::vector<QString> removed;
    for (const auto& [uid, seconds] : written) {
      if (clearPushedChange(tx.connection(), uid, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC))) {
        removed.push_back(uid);
      }
    }
    clearChildrenMarks(*db, tx, removed);
  });
  whenFinished(this, cleared, [this, drain, count](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      fail(*drain, failure);
      return;
    }
    drain->outcome.pushed += count;
    nextBatch(drain);
  });
}

void SyncService::finish(const std::shared_ptr<Drain>& drain) {
  const PushOutcome& outcome = drain->outcome;
  if (drain->accountRefusals > 0) {
    qInfo().noquote() << QStringLiteral("SyncService: %1 row(s) refused for a non-opaque account uid, held aside for retry")
                             .arg(drain->accountRefusals);
  }
  if (!outcome.tooLarge.empty()) {
    qInfo().noquote() << QStringLiteral("SyncService: %1 record(s) too large for a sync record, held aside")
                             .arg(outcome.tooLarge.size());
  }
  if (!outcome.childrenDropped.empty()) {
    qInfo().noquote()
        << QStringLiteral("SyncService: %1 record(s) sent without their split lines and tags (too large for the fixed bucket)")
               .arg(outcome.childrenDropped.size());
  }
  drain->promise.addResult(outcome);
  drain->promise.finish();
}

}  // namespace pv
