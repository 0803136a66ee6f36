#include "documents/encryption/protection_offer.h"

#include <QCoreApplication>

#include <algorithm>

#include "database/access/document_protection_flag.h"
#include "database/database.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/foundation/state/app_state.h"
#include "ui/foundation/state/session_state.h"

namespace pv {
namespace {

using MaybeDatabase = std::shared_ptr<AppDatabase>;

QFuture<MaybeDatabase> notDue() { return QtFuture::makeReadyFuture(MaybeDatabase()); }

}  // namespace

QFuture<std::shared_ptr<AppDatabase>> protectionOfferDatabase(StateContainer& container) {
  if (!protectionOfferPlatformAllowed) return notDue();
  const DocumentSession session = container.read(documentManagerProvider);
  if (session.closed || !session.database || session.path.isEmpty() ||
      DocumentManager::sameFile(session.path, container.read(defaultDocumentPathProvider))) {
    return notDue();
  }
  if (DocumentEncryptionService::hasPvKeys(session.path)) return notDue();
  const MaybeDatabase db = session.database;
  QObject* const ui = QCoreApplication::instance();
  return db->getSetting(QString(kProtectOfferAnsweredSetting))
      .then(ui,
            [&container, db](const std::optional<QString>& answered) -> QFuture<MaybeDatabase> {
              if (answered.has_value() || !container.read(currentUserUidProvider).has_value()) return notDue();
              return settledValueOf(container, enrollmentDeviceIdProvider)
                  .then([](QFuture<QString> read) -> std::optional<QString> {
                    try {
                      return read.result();
                    } catch (...) {
                      // Without this device's id there is nothing to compare with.
                      return std::nullopt;
                    }
                  })
                  .then(QCoreApplication::instance(),
                        [db](const std::optional<QString>& deviceId) -> QFuture<MaybeDatabase> {
                          if (!deviceId.has_value()) return notDue();
                          return liveDocumentProtections(*db).then(
                              [db, id = *deviceId](const std::vector<DocumentProtection>& rows) {
                                const bool elsewhere = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                                  return row.deviceId != id;
                                });
                                return elsewhere ? db : MaybeDatabase();
                              });
                        })
                  .unwrap();
            })
      .unwrap();
}

QFuture<bool> shouldOfferProtection(StateContainer& container) {
  return protectionOfferDatabase(container).then([](const MaybeDatabase& db) { return db != nullptr; });
}

QFuture<void> recordProtectionOfferAnswered(AppDatabase& db) {
  return db.setSetting(QString(kProtectOfferAnsweredSetting), QStringLiteral("1"));
}

}  // namespace pv
