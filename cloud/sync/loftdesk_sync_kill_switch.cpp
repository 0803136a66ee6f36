#include "cloud/sync/loftdesk_sync_kill_switch.h"

#include "app/state/app_lifecycle.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "cloud/store/feature_flag_documents.h"
#include "core/future_watch.h"

namespace pv {

LoftdeskSyncKillSwitch::LoftdeskSyncKillSwitch(std::shared_ptr<FeatureFlagDocuments> documents,
                                               std::shared_ptr<AppLifecycle> lifecycle)
    : documents_(std::move(documents)), lifecycle_(std::move(lifecycle)) {
  if (lifecycle_) {
    observer_ = lifecycle_->addObserver([this](AppLifecycleState state) {
      if (state == AppLifecycleState::resumed) (void)refresh();
    });
  }
  (void)refresh();
}

LoftdeskSyncKillSwitch::~LoftdeskSyncKillSwitch() { dispose(); }

QFuture<void> LoftdeskSyncKillSwitch::refresh() {
  const std::uint64_t sequence = ++refreshSequence_;
  QFuture<std::optional<FirestoreFields>> read;
  try {
    read =
        documents_->readDocument(QString::fromLatin1(kFeatureFlagsCollection), QString::fromLatin1(kLoftdeskSyncFlag));
  } catch (...) {
    read = QtFuture::makeExceptionalFuture<std::optional<FirestoreFields>>(std::current_exception());
  }
  return continueOn(this, read, [this, sequence](const QFuture<std::optional<FirestoreFields>> &ended) {
    // Fails closed: a failed or cancelled read reads as off.
    bool enabled = false;
    if (holdsValue(ended)) {
      const std::optional<FirestoreFields> document = ended.result();
      enabled = document && flagDocumentEnabled(*document);
    }
    if (sequence == refreshSequence_) set(enabled);
  });
}

void LoftdeskSyncKillSwitch::reset() {
  ++refreshSequence_;
  set(false);
}

void LoftdeskSyncKillSwitch::dispose() {
  if (lifecycle_ && observer_) lifecycle_->removeObserver(*observer_);
  observer_.reset();
  listeners_.clear();
}

std::uint64_t LoftdeskSyncKillSwitch::addListener(Listener listener) {
  listeners_.emplace(++lastListener_, std::move(listener));
  return lastListener_;
}

void LoftdeskSyncKillSwitch::removeListener(std::uint64_t id) { listeners_.erase(id); }

void LoftdeskSyncKillSwitch::set(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  // A listener may add or remove listeners: tell the ones present now.
  const std::map<std::uint64_t, Listener> told = listeners_;
  for (const auto &[id, listener] : told) {
    if (listeners_.contains(id)) listener(value);
  }
}

StateSubscription refreshKillSwitchOnSignIn(StateContainer &container,
                                            std::shared_ptr<LoftdeskSyncKillSwitch> killSwitch) {
  return container.listen(currentUserUidProvider,
                          [killSwitch](const std::optional<QString> *previous, const std::optional<QString> &next) {
                            if (previous != nullptr && *previous == next) return;
                            if (!next.has_value()) {
                              killSwitch->reset();
                            } else {
                              (void)killSwitch->refresh();
                            }
                          });
}

}  // namespace pv
