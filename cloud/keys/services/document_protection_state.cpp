#include "cloud/keys/services/document_protection_state.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <optional>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/stream_value.h"
#include "cloud/keys/services/document_protection_service.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "database/access/document_protection_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/protection_reconcile.h"

namespace pv {

namespace {

SharedEventSource<bool> alwaysFalse() {
  return [](std::function<void(std::shared_ptr<const bool>)> onValue, std::function<void(std::exception_ptr)>) {
    onValue(std::make_shared<const bool>(false));
    return std::shared_ptr<void>();
  };
}

// Started after the change that asked for it has spread, and only while the
// container lives; not awaited: the reconciliation handles its own errors.
void reconcileLater(StateContainer& container) {
  const std::weak_ptr<const void> alive = container.lifetime();
  StateContainer* const target = &container;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [alive, target] {
        if (alive.expired()) return;
        // What DocumentManager::reconcileProtectionForActiveDocument runs,
        // over whichever session controller the container holds.
        (void)reconcileProtectionOfOpenDocument(*target);
      },
      Qt::QueuedConnection);
}

class ListeningReconciler final : public DocumentProtectionReconciler {};

}  // namespace

const EventStreamProvider<bool> protectedOnAnotherDeviceProvider(
    SharedEvents{}, QStringLiteral("protectedOnAnotherDeviceProvider"),
    [](Ref& ref) -> SharedEventSource<bool> {
      AppDatabase* const db = ref.watch(databaseProvider);
      const std::optional<QString> uid = ref.watch(currentUserUidProvider);
      if (!uid || db == nullptr) return alwaysFalse();
      const AsyncValue<QString>& deviceId = ref.watch(enrollmentDeviceIdProvider);
      if (deviceId.isLoading()) return {};
      const QString* id = deviceId.dataOrNull();
      if (id == nullptr) return alwaysFalse();
      return watchSource(watchProtectedOnAnotherDevice(*db, *id));
    },
    Lifetime::whileWatched);

std::vector<Override> documentProtectionOverrides() {
  std::vector<Override> overrides;
  overrides.push_back(Override::of(
      documentProtectionServiceProvider,
      ComputedProvider<std::shared_ptr<const DocumentProtectionMarking>>(
          QStringLiteral("documentProtectionServiceProvider"),
          [](Ref& ref) -> std::shared_ptr<const DocumentProtectionMarking> {
            return std::make_shared<const DocumentProtectionService>(
                std::make_shared<const DocumentBinding>(ref.watch(keychainKeyValueStoreProvider)));
          })));
  overrides.push_back(Override::of(
      documentProtectionReconcilerProvider,
      ComputedProvider<std::shared_ptr<DocumentProtectionReconciler>>(
          QStringLiteral("documentProtectionReconcilerProvider"),
          [](Ref& ref) -> std::shared_ptr<DocumentProtectionReconciler> {
            StateContainer& container = ref.container();
            // What was seen last: a listener may hear of a value it saw
            // already (the first build of a value made by the listen).
            struct Seen {
              AppDatabase* database = nullptr;
              std::optional<QString> uid;
            };
            auto seen = std::make_shared<Seen>(Seen{ref.read(databaseProvider), ref.read(currentUserUidProvider)});
            ref.listen(databaseProvider, [&container, seen](AppDatabase* const*, AppDatabase* const& next) {
              if (next == seen->database) return;
              seen->database = next;
              reconcileLater(container);
            });
            ref.listen(currentUserUidProvider,
                       [&container, seen](const std::optional<QString>*, const std::optional<QString>& next) {
                         const bool changed = next != seen->uid;
                         seen->uid = next;
                         if (next && changed) reconcileLater(container);
                       });
            return std::make_shared<ListeningReconciler>();
          },
          Lifetime::whileWatched)));
  return overrides;
}

}  // namespace pv
