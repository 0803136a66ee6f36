#include "cloud/keys/services/document_protection_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>

#include <utility>

#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/document_protection_flag.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/sync_cursor.h"
#include "documents/encryption/document_encryption_service.h"

namespace pv {

namespace {

Q_LOGGING_CATEGORY(lcProtection, "pv.cloud.keys.protection")

QObject* app() { return QCoreApplication::instance(); }

bool present(const std::optional<QString>& value) { return value.has_value() && !value->isEmpty(); }

enum class JoinCheck { empty, bound, notEmpty };

JoinCheck checkJoin(AppDatabase& db, TransactionContext& tx) {
  if (present(db.getSetting(tx, QString(settingKeys::kSyncDocumentUid)))) return JoinCheck::bound;
  Statement any = tx.connection().prepare("SELECT 1 FROM accounts LIMIT 1");
  return any.step() ? JoinCheck::notEmpty : JoinCheck::empty;
}

DocumentJoinResult refusal(JoinCheck check) {
  if (check == JoinCheck::bound) return DocumentJoinAlreadyBoundLocally{};
  return DocumentJoinRefusedNotEmpty{};
}

}  // namespace

DocumentProtectionService::DocumentProtectionService(std::shared_ptr<const DocumentBinding> binding)
    : binding_(std::move(binding)) {}

QFuture<bool> DocumentProtectionService::reconcile(const QString& userUid, AppDatabase& database,
                                                   const QString& deviceId,
                                                   const std::optional<QString>& documentPath) const {
  if (!documentPath || !DocumentEncryptionService::hasPvKeys(*documentPath)) return QtFuture::makeReadyFuture(false);
  AppDatabase* const db = &database;
  const std::shared_ptr<const DocumentBinding> binding = binding_;
  QFuture<bool> marked = thenOn(
      app(), db->getSetting(QString(settingKeys::kSyncDocumentUid)),
      [db, binding, userUid, deviceId](const std::optional<QString>& documentUid) -> QFuture<bool> {
        if (!present(documentUid)) return QtFuture::makeReadyFuture(false);
        return thenOn(app(), binding->matches(*db, userUid, *documentUid), [db, deviceId](bool bound) -> QFuture<bool> {
          if (!bound) return QtFuture::makeReadyFuture(false);
          return settledOn(app(), setDocumentProtected(*db, deviceId));
        });
      });
  return continueOn(app(), marked, [](const QFuture<bool>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      qCWarning(lcProtection).noquote() << "document protection reconcile skipped: " + errorText(failure);
      return false;
    }
    return holdsValue(ended) && ended.result();
  });
}

DocumentMaterializationService::DocumentMaterializationService(std::shared_ptr<const Sodium> sodium,
                                                               AppDatabase& database,
                                                               std::shared_ptr<const DocumentBinding> binding,
                                                               std::shared_ptr<const DocumentLocationStore> locations,
                                                               std::shared_ptr<Clock> clock)
    : sodium_(std::move(sodium)),
      database_(&database),
      binding_(std::move(binding)),
      locations_(std::move(locations)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QFuture<DocumentJoinResult> DocumentMaterializationService::join(const QString& cloudDocumentUid,
                                                                 const QString& userUid) const {
  AppDatabase* const db = database_;
  const DocumentMaterializationService self = *this;
  QFuture<JoinCheck> checked = db->transaction<JoinCheck>([db](TransactionContext& tx) { return checkJoin(*db, tx); });
  return thenOn(app(), checked, [self, db, cloudDocumentUid, userUid](JoinCheck check) -> QFuture<DocumentJoinResult> {
    if (check != JoinCheck::empty) return QtFuture::makeReadyFuture(refusal(check));
    return thenOn(
        app(), self.binding_->mintDeviceSide(*self.sodium_, userUid, cloudDocumentUid),
        [self, db, cloudDocumentUid, userUid](const QString& nonce) {
          // The check again inside the writes: a join meanwhile wins.
          QFuture<JoinCheck> written =
              db->transaction<JoinCheck>([db, cloudDocumentUid, userUid, nonce](TransactionContext& tx) {
                const JoinCheck again = checkJoin(*db, tx);
                if (again != JoinCheck::empty) return again;
                db->setSetting(tx, QString(settingKeys::kSyncDocumentUid), cloudDocumentUid);
                db->setSetting(tx, QString(settingKeys::kSyncAccountUid), userUid);
                DocumentBinding::writeFileSide(*db, tx, cloudDocumentUid, nonce);
                resetSyncCursor(*db, tx, cloudDocumentUid);
                // The seeded default portfolio must not collide with the one the pull brings.
                tx.connection().execute("UPDATE portfolios SET uid = NULL, updated_at = 0 WHERE id = 1");
                return JoinCheck::empty;
              });
          return thenOn(app(), written,
                        [self, db, cloudDocumentUid, userUid](JoinCheck done) -> QFuture<DocumentJoinResult> {
                          if (done != JoinCheck::empty) return QtFuture::makeReadyFuture(refusal(done));
                          const std::optional<QString>& path = db->path();
                          if (!path) return QtFuture::makeReadyFuture(DocumentJoinResult(DocumentJoined{}));
                          const std::int64_t now = self.clock_->now().toMSecsSinceEpoch();
                          return thenOn(app(),
                                        self.locations_->recordLocation(userUid, cloudDocumentUid, now,
                                                                        DocumentLocationOrigin::joined, *path),
                                        [] { return DocumentJoinResult(DocumentJoined{}); });
                        });
        });
  });
}

QString signerDeviceWords(const std::vector<DeviceEnrollmentRecord>& devices, const QString& signerDeviceId) {
  for (const DeviceEnrollmentRecord& device : devices) {
    if (device.deviceId == signerDeviceId) return ringDevicePickerLabel(device.deviceId, device.model, device.name);
  }
  return QStringLiteral("that device");
}

QString signerNotVerifiedLine(const QString& signerWords) {
  return QStringLiteral("This device found a newer document list, but it is signed by ") + signerWords +
         QStringLiteral(", which this install hasn't verified yet. Verify that device from your sync ring, then sync "
                        "again.");
}

QString signerNotVerifiedLines(const QString& signerWords) {
  return signerNotVerifiedLine(signerWords) + QLatin1Char('\n') +
         QStringLiteral(
             "If that device no longer exists (for example, it was this computer before a reset), it can't be "
             "verified. On another computer that still syncs, open Cloud Devices ▸ Other devices and remove it "
             "there; check the id, since this computer may be listed under the same name. This computer will then "
             "ask you to verify that one instead. If no other computer can remove it, use Cloud Devices ▸ Recovery. "
             "You'll need your recovery code, and every other computer will need to be set up again.");
}

}  // namespace pv
