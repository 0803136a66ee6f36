#include "cloud/blobs/partition_blob_sweeper.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <deque>
#include <utility>

#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/sync/partition_records_transport.h"
#include "core/clock.h"
#include "core/crypto/secret_bytes.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcSweeper, "CapturePartitionBlobSweeper")

QObject* app() { return QCoreApplication::instance(); }

bool isLowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

void collectTextMentions(const QString& text, QSet<QString>& mentions) {
  if (text.size() <= kLongestWholeTextMention) mentions.insert(text);
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isLowerHex(text[i])) {
      runStart = i + 1;
      continue;
    }
    if (i + 1 - runStart == 32) {
      mentions.insert(text.mid(runStart, 32));
      runStart = i + 1;
    }
  }
}

// Answers `now` and leaves timers to the clock it wraps.
class FixedNowClock final : public Clock {
 public:
  FixedNowClock(std::shared_ptr<Clock> inner, QDateTime now) : inner_(std::move(inner)), now_(std::move(now)) {}
  [[nodiscard]] QDateTime now() const override { return now_; }
  [[nodiscard]] std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> onFire) override {
    return inner_->startTimer(delay, std::move(onFire));
  }
  [[nodiscard]] double nextUniform() override { return inner_->nextUniform(); }

 private:
  std::shared_ptr<Clock> inner_;
  QDateTime now_;
};

// Deletes the candidates from `next` on, one at a time.
void collectFrom(std::shared_ptr<PartitionBlobStorageTransport> blobs, std::shared_ptr<QPromise<QStringList>> promise,
                 QStringList candidates, qsizetype next, QDateTime cutOff, QStringList deleted, QString documentUid,
                 QString userUid, QString partitionId) {
  if (next == candidates.size()) {
    promise->addResult(deleted);
    promise->finish();
    return;
  }
  const QString blobId = candidates[next];
  QFuture<bool> step;
  try {
    step = thenOn(app(), blobs->blobCreatedAt(blobId, documentUid, userUid, partitionId),
                  [blobs, blobId, cutOff, documentUid, userUid,
                   partitionId](const std::optional<QDateTime>& createdAt) -> QFuture<bool> {
                    if (!createdAt || *createdAt > cutOff) return QtFuture::makeReadyFuture(false);
                    return thenOn(app(), blobs->deleteBlob(blobId, documentUid, userUid, partitionId),
                                  [] { return true; });
                  });
  } catch (...) {
    step = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  whenFinished(app(), step, [=](const QFuture<bool>& ended) mutable {
    if (const std::exception_ptr failure = failureOf(ended)) {
      promise->setException(failure);
      promise->finish();
      return;
    }
    if (!holdsValue(ended)) {
      promise->future().cancel();
      promise->finish();
      return;
    }
    if (ended.result()) deleted.append(blobId);
    collectFrom(std::move(blobs), std::move(promise), std::move(candidates), next + 1, std::move(cutOff),
                std::move(deleted), std::move(documentUid), std::move(userUid), std::move(partitionId));
  });
}

using Parts = CapturePartitionBlobSweeper::Parts;

// One sweep from the ledger check to its outcome.
class SweepRun final : public std::enable_shared_from_this<SweepRun> {
 public:
  SweepRun(std::shared_ptr<const Parts> parts, QString documentUid, CapturePartitionKeyLookup keyFor, QString userUid,
           QString partitionId)
      : parts_(std::move(parts)),
        documentUid_(std::move(documentUid)),
        keyFor_(std::move(keyFor)),
        userUid_(std::move(userUid)),
        partitionId_(std::move(partitionId)),
        ledgerKey_(capturePartitionSweepLedgerKey(userUid_, documentUid_, partitionId_)),
        now_(parts_->clock->now()) {
    promise_.start();
  }

  QFuture<CapturePartitionSweepOutcome> start() {
    QFuture<CapturePartitionSweepOutcome> result = promise_.future();
    if (!parts_->inFlight->enter(ledgerKey_)) {
      promise_.addResult(CapturePartitionSweepOutcome(CapturePartitionSweepAlreadyRunning{}));
      promise_.finish();
      return result;
    }
    entered_ = true;
    auto self = shared_from_this();
    step(parts_->ledger->lastAttemptAt(ledgerKey_), [self](const std::optional<QDateTime>& last) {
      const QDateTime nextDue = last ? last->addSecs(kCaptureSweepInterval.count()) : QDateTime();
      if (last && *last <= self->now_ && self->now_ < nextDue) {
        self->finish(CapturePartitionSweepNotDue{nextDue});
        return;
      }
      self->step(self->parts_->ledger->recordAttempt(self->ledgerKey_, self->now_), [self] { self->readRecords(); });
    });
    return result;
  }

 private:
  // `next` with the value once `future` holds one; a failure ends the run.
  template <class T, class Next>
  void step(QFuture<T> future, Next next) {
    auto self = shared_from_this();
    whenFinished(app(), std::move(future), [self, next = std::move(next)](const QFuture<T>& ended) mutable {
      if (self->ended_) return;
      if (const std::exception_ptr failure = failureOf(ended)) return self->fail(failure);
      if (!holdsValue(ended)) return self->fail(std::make_exception_ptr(Error("the sweep's call was cancelled")));
      try {
        if constexpr (std::is_void_v<T>) {
          next();
        } else {
          next(ended.result());
        }
      } catch (...) {
        self->fail(std::current_exception());
      }
    });
  }

  void readRecords() {
    std::weak_ptr<SweepRun> weak = weak_from_this();
    PartitionPageStream stream =
        parts_->records->everyRecordPages(documentUid_, userUid_, parts_->pageSize, partitionId_);
    subscription_ = stream.listen(PartitionPageHandlers{
        [weak](const std::vector<PartitionRecord>& page) {
          if (auto self = weak.lock(); self && !self->ended_) {
            self->pages_.push_back(page);
            self->pump();
          }
        },
        [weak](std::exception_ptr error) {
          if (auto self = weak.lock(); self && !self->ended_) self->fail(std::move(error));
        },
        [weak] {
          if (auto self = weak.lock(); self && !self->ended_) {
            self->streamDone_ = true;
            self->pump();
          }
        }});
    // The stream holds only a weak reference: the run keeps itself while
    // it reads.
    keepAlive_ = shared_from_this();
  }

  // Scans what has arrived, asking for each key version the first time a
  // record needs it.
  void pump() {
    if (looking_ || ended_) return;
    try {
      while (!pages_.empty()) {
        const std::vector<PartitionRecord>& page = pages_.front();
        std::size_t uncached = at_;
        while (uncached < page.size() && keys_.count(page[uncached].container.keyVersion) != 0) ++uncached;
        scanCaptureRecords(*parts_->sodium, page, at_, uncached, keys_, userUid_, documentUid_, partitionId_, scan_);
        if (scan_.skip) return finish(CapturePartitionSweepSkipped{*scan_.skip, scan_.records});
        at_ = uncached;
        if (at_ == page.size()) {
          pages_.pop_front();
          at_ = 0;
          continue;
        }
        return lookUp(page[at_].container.keyVersion);
      }
    } catch (...) {
      return fail(std::current_exception());
    }
    if (streamDone_) listBlobs();
  }

  void lookUp(std::int64_t version) {
    looking_ = true;
    QFuture<std::shared_ptr<const SecretBytes>> key;
    try {
      key = keyFor_(version);
    } catch (...) {
      key = QtFuture::makeExceptionalFuture<std::shared_ptr<const SecretBytes>>(std::current_exception());
    }
    auto self = shared_from_this();
    step(key, [self, version](const std::shared_ptr<const SecretBytes>& held) {
      self->looking_ = false;
      if (!held) return self->finish(CapturePartitionSweepSkipped{CapturePartitionSweepSkipReason::keyNotHeld,
                                                                  self->scan_.records + 1});
      self->keys_[version] = std::make_shared<const SecretBytes>(SecretBytes::copyOf(held->view()));
      self->pump();
    });
  }

  void listBlobs() {
    keys_.clear();
    auto self = shared_from_this();
    QFuture<QStringList> listed;
    try {
      listed = parts_->blobs->listBlobIds(documentUid_, userUid_, partitionId_);
    } catch (...) {
      return fail(std::current_exception());
    }
    step(listed, [self](const QStringList& ids) {
      QSet<QString> referenced = self->scan_.referenced;
      bool anyListedReferenced = false;
      for (const QString& id : ids) {
        if (self->scan_.mentions.contains(id)) referenced.insert(id);
        anyListedReferenced = anyListedReferenced || referenced.contains(id);
      }
      if (!ids.isEmpty() && !anyListedReferenced) {
        return self->finish(CapturePartitionSweepSkipped{
            CapturePartitionSweepSkipReason::listingDoesNotMatchRecords, self->scan_.records});
      }
      const PartitionBlobGarbageCollector collector(self->parts_->blobs,
                                                    std::make_shared<FixedNowClock>(self->parts_->clock, self->now_));
      const auto count = static_cast<std::int64_t>(referenced.size());
      self->step(collector.sweepPartition(self->documentUid_, referenced, self->userUid_, self->partitionId_),
                 [self, count](const QStringList& deleted) {
                   self->finish(CapturePartitionSweepDone{deleted, self->scan_.records, count});
                 });
    });
  }

  void end() {
    ended_ = true;
    // Cancelled, not dropped: a handler of the stream may be running.
    if (subscription_) subscription_->cancel();
    keys_.clear();
    pages_.clear();
    if (entered_) parts_->inFlight->leave(ledgerKey_);
  }

  void finish(CapturePartitionSweepOutcome outcome) {
    const auto self = shared_from_this();
    end();
    promise_.addResult(std::move(outcome));
    promise_.finish();
    keepAlive_.reset();
  }

  void fail(std::exception_ptr failure) {
    const auto self = shared_from_this();
    end();
    promise_.setException(std::move(failure));
    promise_.finish();
    keepAlive_.reset();
  }

  std::shared_ptr<const Parts> parts_;
  QString documentUid_;
  CapturePartitionKeyLookup keyFor_;
  QString userUid_;
  QString partitionId_;
  QString ledgerKey_;
  QDateTime now_;
  QPromise<CapturePartitionSweepOutcome> promise_;
  bool entered_ = false;
  bool ended_ = false;
  bool streamDone_ = false;
  bool looking_ = false;
  std::unique_ptr<StreamSubscription> subscription_;
  std::shared_ptr<SweepRun> keepAlive_;
  std::deque<std::vector<PartitionRecord>> pages_;
  std::size_t at_ = 0;
  std::map<std::int64_t, std::shared_ptr<const SecretBytes>> keys_;
  CaptureRecordScan scan_;
};

}  // namespace

const QStringList& captureRecordBlobColumns() {
  static const QStringList columns{QStringLiteral("blob_id"),          QStringLiteral("blob_content_length"),
                                   QStringLiteral("blob_content_type"), QStringLiteral("blob_wrap_v"),
                                   QStringLiteral("blob_wrap_nonce"),   QStringLiteral("blob_wrapped_key"),
                                   QStringLiteral("blob_base_nonce")};
  return columns;
}

QString capturePartitionSweepLedgerKey(const QString& userUid, const QString& documentUid,
                                       const QString& partitionId) {
  return userUid + u'/' + documentUid + u'/' + partitionId;
}

SettingsCaptureSweepLedger::SettingsCaptureSweepLedger(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {
  if (db_ == nullptr) throw ArgumentError("db", "is required");
}

QString SettingsCaptureSweepLedger::settingKey(const QString& ledgerKey) {
  return QString(settingKeys::kCaptureBlobSweepLastAttemptPrefix) + ledgerKey;
}

QString SettingsCaptureSweepLedger::storedTime(const QDateTime& at) {
  return at.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> SettingsCaptureSweepLedger::parseStoredTime(const QString& text) {
  const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

QFuture<std::optional<QDateTime>> SettingsCaptureSweepLedger::lastAttemptAt(const QString& ledgerKey) const {
  return thenOn(app(), db_->getSetting(settingKey(ledgerKey)),
                [](const std::optional<QString>& text) -> std::optional<QDateTime> {
                  if (!text) return std::nullopt;
                  return parseStoredTime(*text);
                });
}

QFuture<void> SettingsCaptureSweepLedger::recordAttempt(const QString& ledgerKey, const QDateTime& at) const {
  return settledOn(app(), db_->setSetting(settingKey(ledgerKey), storedTime(at)));
}

QString captureSweepSkipReasonName(CapturePartitionSweepSkipReason reason) {
  switch (reason) {
    case CapturePartitionSweepSkipReason::keyNotHeld: return QStringLiteral("keyNotHeld");
    case CapturePartitionSweepSkipReason::undecryptableRecord: return QStringLiteral("undecryptableRecord");
    case CapturePartitionSweepSkipReason::unknownBlobColumn: return QStringLiteral("unknownBlobColumn");
    case CapturePartitionSweepSkipReason::listingDoesNotMatchRecords:
      return QStringLiteral("listingDoesNotMatchRecords");
  }
  return {};
}

QString captureSweepOutcomeText(const CapturePartitionSweepOutcome& outcome) {
  if (const auto* notDue = std::get_if<CapturePartitionSweepNotDue>(&outcome)) {
    return QStringLiteral("CapturePartitionSweepNotDue(nextDueAt: %1)")
        .arg(notDue->nextDueAt.toUTC().toString(Qt::ISODateWithMs));
  }
  if (std::holds_alternative<CapturePartitionSweepAlreadyRunning>(outcome)) {
    return QStringLiteral("CapturePartitionSweepAlreadyRunning()");
  }
  if (const auto* skipped = std::get_if<CapturePartitionSweepSkipped>(&outcome)) {
    return QStringLiteral("CapturePartitionSweepSkipped(%1, after %2 records)")
        .arg(captureSweepSkipReasonName(skipped->reason))
        .arg(skipped->recordsRead);
  }
  const auto& done = std::get<CapturePartitionSweepDone>(outcome);
  return QStringLiteral("CapturePartitionSweepDone(deleted %1, read %2 records, %3 referenced blobs)")
      .arg(done.deletedBlobIds.size())
      .arg(done.recordsRead)
      .arg(done.referencedBlobs);
}

void collectCaptureMentions(const OrderedJson& value, QSet<QString>& mentions) {
  if (value.is_string()) {
    collectTextMentions(QString::fromStdString(value.get_ref<const std::string&>()), mentions);
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      collectTextMentions(QString::fromStdString(key), mentions);
      collectCaptureMentions(member, mentions);
    }
  } else if (value.is_array()) {
    for (const OrderedJson& element : value) collectCaptureMentions(element, mentions);
  }
}

void scanCaptureRecords(const Sodium& sodium, const std::vector<PartitionRecord>& records, std::size_t from,
                        std::size_t to, const std::map<std::int64_t, std::shared_ptr<const SecretBytes>>& keys,
                        const QString& userUid, const QString& documentUid, const QString& partitionId,
                        CaptureRecordScan& scan) {
  const QStringList& columns = captureRecordBlobColumns();
  for (std::size_t i = from; i < to && !scan.skip; ++i) {
    const SyncRecordContainer& container = records[i].container;
    ++scan.records;
    const SyncRecordDecodeResult opened = decodeSharedPartitionRecord(
        sodium, container, *keys.at(container.keyVersion), userUid, documentUid, partitionId);
    const auto* decoded = std::get_if<SyncRecordDecoded>(&opened);
    if (decoded == nullptr) {
      scan.skip = CapturePartitionSweepSkipReason::undecryptableRecord;
      return;
    }
    if (decoded->row.is_object()) {
      for (const auto& [name, value] : decoded->row.items()) {
        const QString column = QString::fromStdString(name);
        if (!column.startsWith(QLatin1String("blob"), Qt::CaseInsensitive)) continue;
        if (!columns.contains(column)) {
          scan.skip = CapturePartitionSweepSkipReason::unknownBlobColumn;
          return;
        }
      }
      if (const auto blobId = decoded->row.find("blob_id"); blobId != decoded->row.end()) {
        if (blobId->is_string()) {
          scan.referenced.insert(QString::fromStdString(blobId->get_ref<const std::string&>()));
        } else if (!blobId->is_null()) {
          scan.skip = CapturePartitionSweepSkipReason::unknownBlobColumn;
          return;
        }
      }
    }
    collectCaptureMentions(decoded->row, scan.mentions);
  }
}

PartitionBlobGarbageCollector::PartitionBlobGarbageCollector(std::shared_ptr<PartitionBlobStorageTransport> blobs,
                                                             std::shared_ptr<Clock> clock)
    : blobs_(std::move(blobs)), clock_(std::move(clock)) {}

QFuture<QStringList> PartitionBlobGarbageCollector::sweepPartition(const QString& documentUid,
                                                                   const QSet<QString>& referenced,
                                                                   const QString& userUid,
                                                                   const QString& partitionId) const {
  auto promise = std::make_shared<QPromise<QStringList>>();
  promise->start();
  QFuture<QStringList> result = promise->future();
  QFuture<QStringList> listed;
  try {
    listed = blobs_->listBlobIds(documentUid, userUid, partitionId);
  } catch (...) {
    listed = QtFuture::makeExceptionalFuture<QStringList>(std::current_exception());
  }
  const QDateTime cutOff = clock_->now().addSecs(-kCaptureBlobMinimumAge.count());
  whenFinished(app(), listed, [blobs = blobs_, promise, referenced, cutOff, documentUid, userUid,
                               partitionId](const QFuture<QStringList>& ended) {
    if (!holdsValue(ended)) {
      future_watch_detail::settle(*promise, ended);
      return;
    }
    QStringList candidates;
    for (const QString& id : ended.result()) {
      if (!referenced.contains(id)) candidates.append(id);
    }
    collectFrom(blobs, promise, candidates, 0, cutOff, {}, documentUid, userUid, partitionId);
  });
  return result;
}

CapturePartitionBlobSweeper::CapturePartitionBlobSweeper(Parts parts) {
  const auto require = [](bool given, const char* field) {
    if (!given) throw ArgumentError(field, "is required");
  };
  require(parts.sodium != nullptr, "sodium");
  require(parts.records != nullptr, "records");
  require(parts.blobs != nullptr, "blobs");
  require(parts.ledger != nullptr, "ledger");
  require(parts.inFlight != nullptr, "inFlight");
  require(parts.clock != nullptr, "clock");
  require(parts.pageSize > 0, "pageSize");
  parts_ = std::make_shared<const Parts>(std::move(parts));
}

CapturePartitionBlobSweeper CapturePartitionBlobSweeper::forDocument(
    std::shared_ptr<PartitionBlobStorageTransport> blobs, std::shared_ptr<AppDatabase> db,
    std::shared_ptr<const PartitionRecordsTransport> records, std::shared_ptr<const Sodium> sodium,
    std::shared_ptr<CaptureSweepsInFlight> inFlight) {
  return CapturePartitionBlobSweeper(Parts{std::move(sodium), std::move(records), std::move(blobs),
                                           std::make_shared<const SettingsCaptureSweepLedger>(std::move(db)),
                                           std::move(inFlight), std::make_shared<SystemClock>(),
                                           kCaptureSweepPageSize});
}

QFuture<CapturePartitionSweepOutcome> CapturePartitionBlobSweeper::sweepIfDue(const QString& documentUid,
                                                                              CapturePartitionKeyLookup keyFor,
                                                                              const QString& userUid,
                                                                              const QString& partitionId) const {
  return std::make_shared<SweepRun>(parts_, documentUid, std::move(keyFor), userUid, partitionId)->start();
}

QFuture<void> CapturePartitionBlobSweeper::sweepIfDueQuietly(const QString& documentUid,
                                                             CapturePartitionKeyLookup keyFor, const QString& userUid,
                                                             const QString& partitionId) const {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  whenFinished(app(), sweepIfDue(documentUid, std::move(keyFor), userUid, partitionId),
               [promise](const QFuture<CapturePartitionSweepOutcome>& ended) {
                 if (holdsValue(ended)) {
                   const CapturePartitionSweepOutcome outcome = ended.result();
                   const auto* done = std::get_if<CapturePartitionSweepDone>(&outcome);
                   if (done != nullptr && !done->deletedBlobIds.isEmpty()) {
                     qCInfo(lcSweeper).noquote()
                         << captureSweepOutcomeText(outcome);
                   }
                 } else if (const std::exception_ptr failure = failureOf(ended)) {
                   QString text;
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& error) {
                     text = QString::fromUtf8(error.what());
                   } catch (...) {
                     text = QStringLiteral("unknown error");
                   }
                   qCWarning(lcSweeper).noquote() << QStringLiteral("sweep failed: ") + text;
                 }
                 promise->finish();
               });
  return result;
}

}  // namespace pv
