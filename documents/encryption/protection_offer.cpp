#include "documents/encryption/protection_offer.h"

#include <QCoreApplication>
#include <QPromise>

#include <algorithm>

#include "app/state/state_container.h"
#include "database/access/document_protection_flag.h"
#include "database/database.h"
#include "core/future_watch.h"
#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "app/state/database_provider.h"
#include "app/state/session_state.h"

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
  auto promise = std::make_shared<QPromise<MaybeDatabase>>();
  promise->start();
  QFuture<MaybeDatabase> result = promise->future();
  const auto give = [promise](MaybeDatabase due) {
    promise->addResult(std::move(due));
    promise->finish();
  };
  const auto fail = [promise](const std::exception_ptr& error) {
    promise->setException(error);
    promise->finish();
  };
  // The read may end after the container has gone (at quit): nothing is due then.
  whenFinished(db->getSetting(QString(kProtectOfferAnsweredSetting)),
               [&container, lifetime = container.lifetime(), db, give,
                fail](QFuture<std::optional<QString>> read) {
    std::optional<QString> answered;
    try {
      answered = read.result();
    } catch (...) {
      return fail(std::current_exception());
    }
    if (lifetime.expired()) return give(nullptr);
    if (answered.has_value() || !container.read(currentUserUidProvider).has_value()) return give(nullptr);
    whenFinished(settledValueOf(container, enrollmentDeviceIdProvider), [db, give, fail](QFuture<QString> id) {
      QString deviceId;
      try {
        deviceId = id.result();
      } catch (...) {
        // Without this device's id there is nothing to compare with.
        return give(nullptr);
      }
      whenFinished(liveDocumentProtections(*db),
                   [db, give, fail, deviceId](QFuture<std::vector<DocumentProtection>> listed) {
                     std::vector<DocumentProtection> rows;
                     try {
                       rows = listed.result();
                     } catch (...) {
                       return fail(std::current_exception());
                     }
                     const bool elsewhere = std::any_of(rows.begin(), rows.end(),
                                                        [&](const auto& row) { return row.deviceId != deviceId; });
                     give(elsewhere ? db : nullptr);
                   });
    });
  });
  return result;
}

QFuture<bool> shouldOfferProtection(StateContainer& container) {
  return thenOn(QCoreApplication::instance(), protectionOfferDatabase(container),
                [](const MaybeDatabase& db) { return db != nullptr; });
}

QFuture<void> recordProtectionOfferAnswered(AppDatabase& db) {
  return db.setSetting(QString(kProtectOfferAnsweredSetting), QStringLiteral("1"));
}

}  // namespace pv
