#include "import/feeds/server_feature_switch.h"

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"

namespace pv {
ServerFeatureSwitch::ServerFeatureSwitch(std::shared_ptr<FeatureFlagDocuments> documents,
                                         std::shared_ptr<AppLifecycle> lifecycle)
    : documents_(std::move(documents)),
      lifecycle_(std::move(lifecycle)),
      flagDocumentId_(QString::fromLatin1(kPlaidBackendFlag)) {
  if (lifecycle_) {
    lastState_ = lifecycle_->state();
    observer_ = lifecycle_->addObserver([this](AppLifecycleState state) {
      const bool resumed = state == AppLifecycleState::resumed && lastState_ != state;
      lastState_ = state;
      if (resumed) refresh();
    });
  }
  refresh();
}

ServerFeatureSwitch::~ServerFeatureSwitch() { dispose(); }

QFuture<void> ServerFeatureSwitch::refresh() {
  const int generation = ++generation_;
  QFuture<std::optional<FirestoreFields>> read;
  try {
    read = documents_->readDocument(QString::fromLatin1(kFeatureFlagsCollection), flagDocumentId_);
  } catch (...) {
    read = QtFuture::makeReadyFuture(std::optional<FirestoreFields>());
  }
  return continueOn(this, read, [this, generation](const QFuture<std::optional<FirestoreFields>>& ended) -> QFuture<void> {
    bool enabled = false;  // a failed read reads as off
    if (!failureOf(ended)) {
      if (!holdsValue(ended)) return QFuture<void>(ended);  // a cancellation changes nothing
      try {
        const std::optional<FirestoreFields> document = ended.result();
        enabled = document && flagDocumentEnabled(*document);
      } catch (...) {
        enabled = false;
      }
    }
    if (generation == generation_) setValue(enabled);
    return QtFuture::makeReadyFuture();
  });
}

void ServerFeatureSwitch::reset() {
  ++generation_;
  setValue(false);
}

void ServerFeatureSwitch::dispose() {
  if (lifecycle_ && observer_) lifecycle_->removeObserver(*observer_);
  observer_.reset();
  listeners_.clear();
}

std::uint64_t ServerFeatureSwitch::addListener(Listener listener) {
  listeners_.emplace(++lastListener_, std::move(listener));
  return lastListener_;
}

void ServerFeatureSwitch::removeListener(std::uint64_t id) { listeners_.erase(id); }

void ServerFeatureSwitch::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  const std::map<std::uint64_t, Listener> told = listeners_;
  for (const auto& [id, listener] : told) {
    if (listeners_.contains(id)) listener(value);
  }
}

StateSubscription refreshServerSwitchOnSignIn(StateContainer& container,
                                              std::shared_ptr<ServerFeatureSwitch> serverSwitch) {
  return container.listen(currentUserUidProvider,
                          [serverSwitch](const std::optional<QString>* previous, const std::optional<QString>& next) {
                            if (previous != nullptr && *previous == next) return;
                            if (!next.has_value()) {
                              serverSwitch->reset();
                            } else {
                              serverSwitch->refresh();
                            }
                          });
}

const ComputedProvider<std::shared_ptr<ServerFeatureSwitch>> plaidBackendSwitchProvider(
    QStringLiteral("plaidBackendSwitchProvider"), [](Ref&) { return std::shared_ptr<ServerFeatureSwitch>(); });

bool PlaidBackendSwitchValue::build(Ref& ref) {
  forget();
  watched_ = ref.watch(plaidBackendSwitchProvider);
  if (!watched_) return false;
  listener_ = watched_->addListener([this](bool on) { setState(on); });
  return watched_->value();
}

void PlaidBackendSwitchValue::stopped() { forget(); }

void PlaidBackendSwitchValue::forget() {
  if (watched_ && listener_) watched_->removeListener(*listener_);
  watched_.reset();
  listener_.reset();
}

const ControllerProvider<PlaidBackendSwitchValue> plaidBackendSwitchValueProvider(
    QStringLiteral("plaidBackendSwitchValueProvider"), [] { return std::make_unique<PlaidBackendSwitchValue>(); });

const ComputedProvider<bool> plaidReleaseReadyProvider(QStringLiteral("plaidReleaseReadyProvider"),
                                                       [](Ref&) { return true; });

const ComputedProvider<bool> plaidBankFeedsOfferedProvider(QStringLiteral("plaidBankFeedsOfferedProvider"), [](Ref& ref) {
  return ref.watch(plaidReleaseReadyProvider) && ref.watch(plaidBackendSwitchValueProvider);
});

}  // namespace pv
