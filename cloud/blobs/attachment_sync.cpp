#include "cloud/blobs/attachment_sync.h"

#include <QPromise>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/blobs/attachment_blob_sync.h"
#include "cloud/blobs/blob_transfer.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "core/crypto/secret_bytes.h"
#include "core/future_watch.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "database/schema/setting_keys.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using Service = std::shared_ptr<const AttachmentBlobSyncService>;
using Database = std::shared_ptr<AppDatabase>;

// The open document's database, held by each step that uses it.
Database openDatabase(StateContainer& state) { return state.read(documentManagerProvider).database; }

// The container's attachment work continues through the context of its
// upload queue, which goes with the container: no step reaches the
// container after it has gone.
QObject* contextOf(StateContainer& state) { return state.read(attachmentUploadQueueProvider)->context(); }

// Why this computer may not upload or fetch now.
enum class NotReady { noDocument, notBound, noKey };
struct UploadContext {
  SharedDek dek;
  QString documentUid;
};
using Readiness = std::variant<UploadContext, NotReady>;

QString reasonName(NotReady reason) {
  switch (reason) {
    case NotReady::noDocument:
      return QStringLiteral("noDocument");
    case NotReady::notBound:
      return QStringLiteral("notBound");
    case NotReady::noKey:
      break;
  }
  return QStringLiteral("noKey");
}

template <class T>
T syncValueOf(const QFuture<T>& done) {
  QFuture<T> ended(done);
  if constexpr (std::is_void_v<T>) {
    rethrowIfFailed(ended);
  } else {
    if (!holdsValue(ended)) {
      rethrowIfFailed(ended);
      throw StateError("the call was cancelled");
    }
    return ended.result();
  }
}

template <class T>
QFuture<T> settledWith(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

// The document's cloud uid, its binding to this computer and the current
// data key, checked in that order; the first that fails is the reason.
QFuture<Readiness> resolveUploadContext(QObject* context, StateContainer& state, const Database& db,
                                       const QString& userUid) {
  return continueOn(
      context, db->getSetting(QString(settingKeys::kSyncDocumentUid)),
      [context, &state, db, userUid](const QFuture<std::optional<QString>>& read) -> QFuture<Readiness> {
        const std::optional<QString> documentUid = syncValueOf(read);
        if (!documentUid.has_value() || documentUid->isEmpty()) return settledWith<Readiness>(NotReady::noDocument);
        const std::shared_ptr<const DocumentBinding> binding = state.read(documentBindingProvider);
        return continueOn(
            context, binding->matches(*db, userUid, *documentUid),
            [context, &state, userUid, documentUid = *documentUid](const QFuture<bool>& bound) -> QFuture<Readiness> {
              if (!syncValueOf(bound)) return settledWith<Readiness>(NotReady::notBound);
              return continueOn(context, settledValueOf(state, sodiumProvider), [&state, userUid, documentUid](
                                                                           const QFuture<std::shared_ptr<const Sodium>>&
                                                                               loaded) -> QFuture<Readiness> {
                // Read afresh: a key fetched since the last call counts.
                const SyncDekProvisioner keys(userUid, documentUid, syncValueOf(loaded),
                                              state.read(keychainKeyValueStoreProvider));
                return continueOn(keys.heldDekVersions(), [keys, documentUid](
                                                              const QFuture<std::set<std::int64_t>>& held) {
                  if (!holdsValue(held) || held.result().empty()) {
                    return settledWith<Readiness>(NotReady::noKey);
                  }
                  return continueOn(keys.ensureDek(), [documentUid](const QFuture<SharedDek>& dek) -> Readiness {
                    if (!holdsValue(dek)) return NotReady::noKey;
                    SharedDek key = dek.result();
                    if (key == nullptr || key->empty()) return NotReady::noKey;
                    return UploadContext{std::move(key), documentUid};
                  });
                });
              });
            });
      });
}

std::shared_ptr<SecretBytes> keyCopyOf(const UploadContext& context) {
  return std::make_shared<SecretBytes>(SecretBytes::copyOf(context.dek->view()));
}

// Finishes normally once `future` has finished, however it ended.
QFuture<void> swallowed(QFuture<void> future) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  whenFinished(std::move(future), [promise](const QFuture<void>&) { promise->finish(); });
  return result;
}

// Held until the next uploadPendingAttachments.
QFuture<void> holdForLater(Database db, std::vector<qint64> ids) {
  QFuture<QStringList> uids = attachmentUidsOfIds(*db, std::move(ids));
  return continueOn(std::move(uids), [db = std::move(db)](const QFuture<QStringList>& read) {
    return holdAttachmentUploadsForKey(*db, syncValueOf(read));
  });
}

// The ids one after another; the first failure ends the run and holds that
// id and the ones after it.
QFuture<void> uploadInTurn(Service service, std::shared_ptr<SecretBytes> key, std::vector<qint64> ids,
                           std::size_t next, QString documentUid, QString userUid) {
  if (next >= ids.size()) return QtFuture::makeReadyFuture();
  QFuture<void> upload = service->uploadAttachment(ids[next], *key, documentUid, userUid);
  return continueOn(upload, [service, key, ids = std::move(ids), next, documentUid,
                             userUid](const QFuture<void>& done) mutable -> QFuture<void> {
    if (!holdsValue(done)) {
      key.reset();
      return holdForLater(service->database(), std::vector<qint64>(ids.begin() + std::ptrdiff_t(next), ids.end()));
    }
    return uploadInTurn(std::move(service), std::move(key), std::move(ids), next + 1, std::move(documentUid),
                        std::move(userUid));
  });
}

// `noted`: the database open when the task was queued.
QFuture<void> newAttachmentsTask(QObject* context, StateContainer& state, const std::weak_ptr<AppDatabase>& noted,
                                 std::vector<qint64> ids, QString userUid) {
  const Database db = openDatabase(state);
  if (db == nullptr || db != noted.lock()) return QtFuture::makeReadyFuture();
  return continueOn(context, resolveUploadContext(context, state, db, userUid),
                    [context, &state, db, ids = std::move(ids),
                     userUid](const QFuture<Readiness>& resolved) -> QFuture<void> {
                      const Readiness readiness = syncValueOf(resolved);
                      // Not synced or not bound here yet, or no key: the next
                      // uploadPendingAttachments that finds this computer ready takes them.
                      if (std::holds_alternative<NotReady>(readiness)) return holdForLater(db, ids);
                      const UploadContext& upload = std::get<UploadContext>(readiness);
                      return continueOn(context, settledValueOf(state, attachmentBlobSyncServiceProvider),
                                        [key = keyCopyOf(upload), db, ids, documentUid = upload.documentUid,
                                         userUid](const QFuture<Service>& made) -> QFuture<void> {
                                          const Service service = syncValueOf(made);
                                          if (service->database() != db) return QtFuture::makeReadyFuture();
                                          return uploadInTurn(service, key, ids, 0, documentUid, userUid);
                                        });
                    });
}

// One pass over the held uids, in the setting's order.
struct PendingRun {
  Service service;
  std::shared_ptr<SecretBytes> key;
  QString documentUid;
  QString userUid;
  QStringList held;
  std::map<QString, TransactionAttachment> rows;
  QStringList released;
  qsizetype next = 0;
};

QFuture<void> uploadHeldInTurn(std::shared_ptr<PendingRun> run) {
  const DocumentAttachments& files = run->service->files();
  while (run->next < run->held.size()) {
    const QString uid = run->held.at(run->next++);
    const auto found = run->rows.find(uid);
    if (found == run->rows.end() || found->second.blobId.has_value()) {
      run->released.append(uid);
      continue;
    }
    const QString& stored = found->second.storedPath;
    if (!files.isSafeStoredPath(stored) || !files.storedLength(stored).has_value()) {
      run->released.append(uid);
      continue;
    }
    QFuture<void> upload = run->service->uploadAttachment(found->second.id, *run->key, run->documentUid, run->userUid);
    return continueOn(upload, [run, uid](const QFuture<void>& done) {
      // A failed upload stays held; the next uid is tried.
      if (holdsValue(done)) run->released.append(uid);
      return uploadHeldInTurn(run);
    });
  }
  return QtFuture::makeReadyFuture();
}

QFuture<void> pendingAttachmentsTask(QObject* context, StateContainer& state) {
  const std::optional<QString> userUid = state.read(currentUserUidProvider);
  const Database db = openDatabase(state);
  if (!userUid.has_value() || db == nullptr) return QtFuture::makeReadyFuture();
  return continueOn(context, attachmentUploadsAwaitingKey(*db), [context, &state, db,
                                                                 userUid = *userUid](const QFuture<QStringList>& read) {
    const QStringList held = syncValueOf(read);
    if (held.isEmpty()) return QtFuture::makeReadyFuture();
    return continueOn(context, resolveUploadContext(context, state, db, userUid), [context, &state, db, userUid,
                                                                                   held](const QFuture<Readiness>& resolved) {
      const Readiness readiness = syncValueOf(resolved);
      const auto* upload = std::get_if<UploadContext>(&readiness);
      if (upload == nullptr) return QtFuture::makeReadyFuture();
      auto run = std::make_shared<PendingRun>();
      run->documentUid = upload->documentUid;
      run->userUid = userUid;
      run->held = held;
      run->key = keyCopyOf(*upload);
      return continueOn(context, attachmentsWithUids(*db, std::set<QString>(held.begin(), held.end())),
                        [context, &state, db, run](const QFuture<std::vector<TransactionAttachment>>& live) {
                          for (TransactionAttachment& row : syncValueOf(live)) {
                            if (row.uid.has_value()) run->rows.emplace(*row.uid, std::move(row));
                          }
                          return continueOn(context, settledValueOf(state, attachmentBlobSyncServiceProvider),
                                            [db, run](const QFuture<Service>& made) {
                                              run->service = syncValueOf(made);
                                              if (run->service->database() != db) {
                                                return QtFuture::makeReadyFuture();
                                              }
                                              return continueOn(uploadHeldInTurn(run), [db, run](const QFuture<void>&) {
                                                run->key.reset();
                                                if (run->released.isEmpty()) return QtFuture::makeReadyFuture();
                                                return releaseAttachmentUploads(*db, run->released);
                                              });
                                            });
                        });
    });
  });
}

AttachmentFetchResult failedWith(const QFuture<AttachmentFetchResult>& ended) {
  try {
    rethrowIfFailed(ended);
  } catch (const std::exception& error) {
    return AttachmentFetchFailed{QString::fromUtf8(error.what())};
  } catch (...) {
  }
  return AttachmentFetchFailed{QStringLiteral("the fetch did not finish")};
}

// Steps from the download on: the bytes land in the synced folder only
// while the row still lives.
QFuture<AttachmentFetchResult> downloadToSyncedCopy(QObject* context, StateContainer& state, Database db,
                                                    std::shared_ptr<const DocumentAttachments> files,
                                                    TransactionAttachment row, QString target, QString userUid,
                                                    const UploadContext& upload) {
  return continueOn(
      context, settledValueOf(state, attachmentBlobSyncServiceProvider),
      [db, files, row, target, userUid, key = keyCopyOf(upload),
       documentUid = upload.documentUid](const QFuture<Service>& made) -> QFuture<AttachmentFetchResult> {
        const Service service = syncValueOf(made);
        if (service->database() != db) {
          return settledWith<AttachmentFetchResult>(
              AttachmentFetchFailed{QStringLiteral("another document was opened")});
        }
        QFuture<std::optional<QByteArray>> downloaded = service->downloadAttachment(row.id, *key, documentUid, userUid);
        // The key copy lives until the download has finished.
        return continueOn(downloaded, [db, files, id = row.id, target, key](
                                          const QFuture<std::optional<QByteArray>>& done) mutable
                                          -> QFuture<AttachmentFetchResult> {
          key.reset();
          std::optional<QByteArray> bytes = syncValueOf(done);
          if (!bytes.has_value()) {
            return settledWith<AttachmentFetchResult>(
                AttachmentFetchFailed{QStringLiteral("the download or its decryption failed")});
          }
          return continueOn(attachmentById(*db, id),
                            [files, target, bytes = std::move(*bytes)](
                                const QFuture<std::optional<TransactionAttachment>>& again)
                                -> QFuture<AttachmentFetchResult> {
                              const std::optional<TransactionAttachment> now = syncValueOf(again);
                              if (!now.has_value() || now->deletedAt.has_value()) {
                                return settledWith<AttachmentFetchResult>(AttachmentRowGone{});
                              }
                              return continueOn(files->writeSyncedAtomic(target, bytes),
                                                [target](const QFuture<void>& written) -> AttachmentFetchResult {
                                                  syncValueOf(written);
                                                  return AttachmentAvailable{target};
                                                });
                            });
        });
      });
}

QFuture<AttachmentFetchResult> fetchFromRow(QObject* context, StateContainer& state, Database db,
                                            std::shared_ptr<const DocumentAttachments> files, TransactionAttachment row,
                                            bool addedHere) {
  if (addedHere && files->isSafeStoredPath(row.storedPath) && files->storedLength(row.storedPath).has_value()) {
    return settledWith<AttachmentFetchResult>(AttachmentAvailable{files->absolutePath(row.storedPath)});
  }
  const std::optional<BlobRef> ref = blobRefOf(row);
  if (!ref.has_value()) {
    return settledWith<AttachmentFetchResult>(
        AttachmentFetchFailed{QStringLiteral("no copy of this file is held and none was uploaded")});
  }
  if (std::optional<QString> synced = files->syncedFileFor(ref->blobId, ref->contentLength)) {
    return settledWith<AttachmentFetchResult>(AttachmentAvailable{std::move(*synced)});
  }
  const std::optional<QString> target = files->syncedTargetFor(ref->blobId, row.fileName);
  if (!target.has_value()) {
    return settledWith<AttachmentFetchResult>(AttachmentFetchFailed{QStringLiteral("the blob id is not a plain id")});
  }
  const std::optional<QString> userUid = state.read(currentUserUidProvider);
  if (!userUid.has_value()) {
    return settledWith<AttachmentFetchResult>(AttachmentFetchFailed{QStringLiteral("signed out")});
  }
  return continueOn(context, resolveUploadContext(context, state, db, *userUid),
                    [context, &state, db, files, row = std::move(row), target = *target,
                     userUid = *userUid](const QFuture<Readiness>& resolved) -> QFuture<AttachmentFetchResult> {
                      const Readiness readiness = syncValueOf(resolved);
                      if (const NotReady* why = std::get_if<NotReady>(&readiness)) {
                        if (*why == NotReady::noKey) return settledWith<AttachmentFetchResult>(AttachmentNeedsKey{});
                        return settledWith<AttachmentFetchResult>(
                            AttachmentFetchFailed{QStringLiteral("not synced here: ") + reasonName(*why)});
                      }
                      return downloadToSyncedCopy(context, state, db, files, row, target, userUid,
                                                  std::get<UploadContext>(readiness));
                    });
}

}  // namespace

// A queued task runs only while its queue, and so the container, lives.
QFuture<void> uploadNewAttachments(std::vector<qint64> attachmentIds, StateContainer& state, QString userUid) {
  const std::weak_ptr<AppDatabase> noted = openDatabase(state);
  const std::shared_ptr<AttachmentUploadQueue> queue = state.read(attachmentUploadQueueProvider);
  return swallowed(queue->run([context = queue->context(), &state, noted, ids = std::move(attachmentIds),
                               userUid = std::move(userUid)] {
    return newAttachmentsTask(context, state, noted, ids, userUid);
  }));
}

QFuture<void> holdNewAttachments(std::vector<qint64> attachmentIds, StateContainer& state) {
  Database db = openDatabase(state);
  if (db == nullptr || attachmentIds.empty()) return QtFuture::makeReadyFuture();
  return swallowed(holdForLater(std::move(db), std::move(attachmentIds)));
}

QFuture<void> uploadPendingAttachments(StateContainer& state) {
  const std::shared_ptr<AttachmentUploadQueue> queue = state.read(attachmentUploadQueueProvider);
  return queue->run([context = queue->context(), &state] { return swallowed(pendingAttachmentsTask(context, state)); });
}

QFuture<AttachmentFetchResult> fetchAttachmentIfMissing(StateContainer& state, const TransactionAttachment& shown) {
  const Database db = openDatabase(state);
  const std::shared_ptr<const DocumentAttachments> files = state.read(attachmentServiceProvider);
  if (db == nullptr || files == nullptr) {
    return settledWith<AttachmentFetchResult>(AttachmentFetchFailed{QStringLiteral("no document is open")});
  }
  QObject* const context = contextOf(state);
  QFuture<AttachmentFetchResult> fetched = continueOn(
      context, attachmentById(*db, shown.id),
      [context, &state, db,
       files](const QFuture<std::optional<TransactionAttachment>>& read) -> QFuture<AttachmentFetchResult> {
        std::optional<TransactionAttachment> row = syncValueOf(read);
        if (!row.has_value() || row->deletedAt.has_value()) {
          return settledWith<AttachmentFetchResult>(AttachmentRowGone{});
        }
        files->sweepPartFiles();
        return continueOn(
            context, takeAttachmentAddedHereBaseline(*db, files->safeStoredPathTest()),
            [context, &state, db, files,
             row = std::move(*row)](const QFuture<void>& baseline) -> QFuture<AttachmentFetchResult> {
              syncValueOf(baseline);
              return continueOn(context, attachmentWasAddedHere(*db, row.uid),
                                [context, &state, db, files,
                                 row](const QFuture<bool>& added) -> QFuture<AttachmentFetchResult> {
                                  return fetchFromRow(context, state, db, files, row, syncValueOf(added));
                                });
            });
      });
  return continueOn(fetched, [](const QFuture<AttachmentFetchResult>& ended) -> AttachmentFetchResult {
    if (holdsValue(ended)) return ended.result();
    return failedWith(ended);
  });
}

const FutureProvider<std::shared_ptr<const BlobTransferService>> blobTransferServiceProvider(
    QStringLiteral("blobTransferServiceProvider"),
    [](Ref& ref) -> std::optional<QFuture<std::shared_ptr<const BlobTransferService>>> {
      using Made = std::shared_ptr<const BlobTransferService>;
      const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
      std::shared_ptr<BlobStorageTransport> transport = ref.watch(blobStorageTransportProvider);
      if (const AsyncError* error = sodium.errorOrNull()) return QtFuture::makeExceptionalFuture<Made>(error->error);
      const std::shared_ptr<const Sodium>* library = sodium.dataOrNull();
      if (library == nullptr) return std::nullopt;
      if (transport == nullptr) {
        return QtFuture::makeExceptionalFuture<Made>(
            std::make_exception_ptr(StateError("cloud object storage is not configured")));
      }
      // The service keeps a pointer to the library: the deleter holds it.
      const std::shared_ptr<const Sodium> kept = *library;
      return QtFuture::makeReadyFuture(Made(new BlobTransferService(*kept, std::move(transport)),
                                            [kept](const BlobTransferService* service) { delete service; }));
    });

const FutureProvider<std::shared_ptr<const AttachmentBlobSyncService>> attachmentBlobSyncServiceProvider(
    QStringLiteral("attachmentBlobSyncServiceProvider"), [](Ref& ref) -> std::optional<QFuture<Service>> {
      AppDatabase* const db = ref.watch(databaseProvider);
      std::shared_ptr<const DocumentAttachments> files = ref.watch(attachmentServiceProvider);
      const AsyncValue<std::shared_ptr<const BlobTransferService>>& blobs = ref.watch(blobTransferServiceProvider);
      if (const AsyncError* error = blobs.errorOrNull()) return QtFuture::makeExceptionalFuture<Service>(error->error);
      const std::shared_ptr<const BlobTransferService>* made = blobs.dataOrNull();
      if (made == nullptr) return std::nullopt;
      // Held by the service's calls: the session's own pointer to it.
      std::shared_ptr<AppDatabase> held = ref.read(documentManagerProvider).database;
      if (db == nullptr || files == nullptr || held.get() != db) {
        return QtFuture::makeExceptionalFuture<Service>(std::make_exception_ptr(StateError("no document is open")));
      }
      return QtFuture::makeReadyFuture(
          Service(std::make_shared<const AttachmentBlobSyncService>(std::move(held), files, *made)));
    });

const ComputedProvider<std::shared_ptr<AttachmentUploadQueue>> attachmentUploadQueueProvider(
    QStringLiteral("attachmentUploadQueueProvider"), [](Ref&) { return std::make_shared<AttachmentUploadQueue>(); });

const ComputedProvider<AttachmentFetch> attachmentFetchProvider(
    QStringLiteral("attachmentFetchProvider"), [](Ref&) -> AttachmentFetch { return fetchAttachmentIfMissing; });

const ComputedProvider<AttachmentUpload> attachmentUploadProvider(
    QStringLiteral("attachmentUploadProvider"), [](Ref&) -> AttachmentUpload { return uploadNewAttachments; });

}  // namespace pv
