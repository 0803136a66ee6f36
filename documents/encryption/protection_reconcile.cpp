#include "documents/encryption/protection_reconcile.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/database.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

Q_LOGGING_CATEGORY(lcProtection, "pv.documents.protection")

}  // namespace

DocumentProtectionMarking::~DocumentProtectionMarking() = default;

const ComputedProvider<std::shared_ptr<const DocumentProtectionMarking>> documentProtectionServiceProvider(
    QStringLiteral("documentProtectionServiceProvider"),
    [](Ref&) { return std::shared_ptr<const DocumentProtectionMarking>(); });

QFuture<void> reconcileProtectionOfOpenDocument(StateContainer& container) {
  const std::optional<QString> userUid = container.read(currentUserUidProvider);
  if (!userUid) return QtFuture::makeReadyFuture();
  const DocumentSession session = container.read(documentManagerProvider);
  const std::shared_ptr<AppDatabase> db = session.database;
  const std::shared_ptr<const DocumentProtectionMarking> marking = container.read(documentProtectionServiceProvider);
  if (session.closed || !db || !marking) return QtFuture::makeReadyFuture();
  const QString uid = *userUid;
  QFuture<bool> marked = thenOn(QCoreApplication::instance(), settledValueOf(container, enrollmentDeviceIdProvider),
                                [uid, db, marking](const QString& deviceId) {
                                  return marking->reconcile(uid, *db, deviceId, db->path());
                                });
  return continueOn(QCoreApplication::instance(), marked, [db](const QFuture<bool>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      qCWarning(lcProtection).noquote() << "document protection reconcile skipped: " + errorText(failure);
    }
  });
}

}  // namespace pv
