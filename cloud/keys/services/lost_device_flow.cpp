#include "cloud/keys/services/lost_device_flow.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/lost_device_pending_store.h"
#include "core/resilience.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QObject* app() { return QCoreApplication::instance(); }

// The call's future, or its throw as a failed future.
template <class T, class Call>
QFuture<T> called(Call call) {
  try {
    return call();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

bool completed(const OwnerDeviceRemovalResult& result) {
  const auto* progress = std::get_if<OwnerDeviceRemovalProgress>(&result);
  return progress != nullptr && progress->report.fullyComplete();
}

using Outcome = std::shared_ptr<LostDeviceOutcome>;

QFuture<void> removalStage(const std::shared_ptr<LostDeviceActions>& actions, const Outcome& outcome,
                           const QString& deviceId, const QString& userUid) {
  const QFuture<OwnerDeviceRemovalResult> removing =
      called<OwnerDeviceRemovalResult>([&] { return actions->removeDevice(deviceId, userUid); });
  return continueOn(app(), removing, [outcome](const QFuture<OwnerDeviceRemovalResult>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      outcome->removal = LostDeviceRemovalPart::failed;
      outcome->refusalReason = errorTypeName(failure);
      return;
    }
    if (!holdsValue(ended)) {
      outcome->removal = LostDeviceRemovalPart::failed;
      outcome->refusalReason = QStringLiteral("cancelled");
      return;
    }
    const OwnerDeviceRemovalResult result = ended.result();
    if (const auto* refused = std::get_if<OwnerDeviceRemovalRefused>(&result)) {
      outcome->removal = LostDeviceRemovalPart::refused;
      outcome->refusalReason = refused->reason;
      return;
    }
    outcome->removal = completed(result) ? LostDeviceRemovalPart::complete : LostDeviceRemovalPart::partial;
  });
}

QFuture<void> bookkeepingStage(const std::shared_ptr<const LostDevicePendingStore>& pending, const Outcome& outcome,
                               const QString& deviceId, const QString& userUid) {
  const bool complete = outcome->removal == LostDeviceRemovalPart::complete;
  const QFuture<void> recording = called<void>([&] {
    return complete ? pending->remove(userUid, deviceId) : pending->add(userUid, deviceId);
  });
  return continueOn(app(), recording, [outcome, complete](const QFuture<void>& ended) {
    outcome->remainderSaved = holdsValue(ended) || complete;
  });
}

QFuture<void> signOutStages(const std::shared_ptr<LostDeviceActions>& actions, const Outcome& outcome) {
  const QFuture<void> everywhere = called<void>([&] { return actions->signOutEverywhere(); });
  return continueOn(app(), everywhere, [actions, outcome](const QFuture<void>& ended) -> QFuture<void> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const SignOutEverywhereFailed& failed) {
        outcome->signOutEverywhereError = failed;
      } catch (...) {
        outcome->signOutEverywhereError = SignOutEverywhereFailed(
            QStringLiteral("unexpected: ") + errorTypeName(failure), std::nullopt, false);
      }
      return QtFuture::makeReadyFuture();
    }
    if (!holdsValue(ended)) {
      outcome->signOutEverywhereError =
          SignOutEverywhereFailed(QStringLiteral("unexpected: cancelled"), std::nullopt, false);
      return QtFuture::makeReadyFuture();
    }
    outcome->signedOutEverywhere = true;
    // This device stays signed in unless every sign-in was ended.
    const QFuture<void> here = called<void>([&] { return actions->signOutHere(); });
    return continueOn(app(), here, [outcome](const QFuture<void>& signedOut) {
      outcome->signedOutHere = holdsValue(signedOut);
    });
  });
}

}  // namespace

QString lostDeviceRemovalPartName(LostDeviceRemovalPart part) {
  switch (part) {
    case LostDeviceRemovalPart::complete: return QStringLiteral("complete");
    case LostDeviceRemovalPart::partial: return QStringLiteral("partial");
    case LostDeviceRemovalPart::refused: return QStringLiteral("refused");
    case LostDeviceRemovalPart::failed: return QStringLiteral("failed");
  }
  return {};
}

QFuture<LostDeviceOutcome> runLostDeviceFlow(std::shared_ptr<LostDeviceActions> actions, bool alreadyRemoved,
                                             std::shared_ptr<const LostDevicePendingStore> pending,
                                             const QString& lostDeviceId, const QString& userUid) {
  auto outcome = std::make_shared<LostDeviceOutcome>();
  QFuture<void> removed;
  if (alreadyRemoved) {
    outcome->removal = LostDeviceRemovalPart::complete;
    outcome->remainderSaved = true;
    removed = QtFuture::makeReadyFuture();
  } else {
    removed = thenOn(app(), removalStage(actions, outcome, lostDeviceId, userUid),
                     [pending, outcome, lostDeviceId, userUid] {
                       return bookkeepingStage(pending, outcome, lostDeviceId, userUid);
                     });
  }
  const QFuture<void> signedOut = thenOn(app(), removed, [actions, outcome] { return signOutStages(actions, outcome); });
  // Each stage settles its own failure; what is left is the outcome.
  return continueOn(app(), signedOut, [outcome](const QFuture<void>&) { return *outcome; });
}

namespace {

QFuture<void> resumeFrom(std::shared_ptr<LostDeviceActions> actions,
                         std::shared_ptr<const LostDevicePendingStore> pending, QString userUid, QStringList ids,
                         qsizetype at, std::shared_ptr<std::vector<QString>> removed) {
  if (at >= ids.size()) return QtFuture::makeReadyFuture();
  const QString id = ids[at];
  const QFuture<OwnerDeviceRemovalResult> removing =
      called<OwnerDeviceRemovalResult>([&] { return actions->removeDevice(id, userUid); });
  const QFuture<void> one = continueOn(
      app(), removing, [pending, userUid, id, removed](const QFuture<OwnerDeviceRemovalResult>& ended) -> QFuture<void> {
        if (!holdsValue(ended) || !completed(ended.result())) return QtFuture::makeReadyFuture();
        const QFuture<void> dropped = called<void>([&] { return pending->remove(userUid, id); });
        return continueOn(app(), dropped, [removed, id](const QFuture<void>& written) {
          if (holdsValue(written)) removed->push_back(id);
        });
      });
  return continueOn(app(), one, [actions, pending, userUid, ids, at, removed](const QFuture<void>&) {
    return resumeFrom(actions, pending, userUid, ids, at + 1, removed);
  });
}

}  // namespace

QFuture<std::vector<QString>> resumePendingLostDeviceRemovals(std::shared_ptr<LostDeviceActions> actions,
                                                              std::shared_ptr<const LostDevicePendingStore> pending,
                                                              const QString& userUid) {
  auto removed = std::make_shared<std::vector<QString>>();
  const QFuture<QStringList> listed = called<QStringList>([&] { return pending->read(userUid); });
  const QFuture<void> resumed =
      continueOn(app(), listed, [actions, pending, userUid, removed](const QFuture<QStringList>& ended) {
        if (!holdsValue(ended)) return QtFuture::makeReadyFuture();
        return resumeFrom(actions, pending, userUid, ended.result(), 0, removed);
      });
  return continueOn(app(), resumed, [removed](const QFuture<void>&) { return *removed; });
}

LostDeviceRemovals::~LostDeviceRemovals() = default;

namespace {

class ActionsLostDeviceRemovals final : public LostDeviceRemovals {
 public:
  ActionsLostDeviceRemovals(std::shared_ptr<LostDeviceActions> actions,
                            std::shared_ptr<const LostDevicePendingStore> pending)
      : actions_(std::move(actions)), pending_(std::move(pending)) {}

  [[nodiscard]] QFuture<std::vector<QString>> resumePendingLostDeviceRemovals(const QString& uid) override {
    return pv::resumePendingLostDeviceRemovals(actions_, pending_, uid);
  }

 private:
  std::shared_ptr<LostDeviceActions> actions_;
  std::shared_ptr<const LostDevicePendingStore> pending_;
};

}  // namespace

const ComputedProvider<std::shared_ptr<LostDeviceActions>> lostDeviceActionsProvider(
    QStringLiteral("lostDeviceActionsProvider"), [](Ref&) { return std::shared_ptr<LostDeviceActions>(); });

const ComputedProvider<std::shared_ptr<SignOutEverywhereTransport>> signOutEverywhereTransportProvider(
    QStringLiteral("signOutEverywhereTransportProvider"), [](Ref& ref) {
      std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
      IdTokenGetter fresh = [auth]() -> QFuture<std::optional<QString>> {
        if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
        return auth->freshIdToken();
      };
      CredentialRefresh forced = [auth]() -> QFuture<std::optional<QString>> {
        if (!auth) return QtFuture::makeReadyFuture(std::optional<QString>());
        return auth->forceFreshIdToken();
      };
      return signOutEverywhereTransportFor(std::move(fresh), std::move(forced), nullptr);
    });

const ComputedProvider<std::shared_ptr<const LostDevicePendingStore>> lostDevicePendingStoreProvider(
    QStringLiteral("lostDevicePendingStoreProvider"), [](Ref& ref) -> std::shared_ptr<const LostDevicePendingStore> {
      return std::make_shared<const LostDevicePendingStore>(ref.watch(keychainKeyValueStoreProvider));
    });

const ComputedProvider<std::shared_ptr<LostDeviceRemovals>> lostDeviceRemovalsProvider(
    QStringLiteral("lostDeviceRemovalsProvider"), [](Ref& ref) -> std::shared_ptr<LostDeviceRemovals> {
      std::shared_ptr<LostDeviceActions> actions = ref.watch(lostDeviceActionsProvider);
      if (!actions) return nullptr;
      return std::make_shared<ActionsLostDeviceRemovals>(std::move(actions), ref.watch(lostDevicePendingStoreProvider));
    });

}  // namespace pv
