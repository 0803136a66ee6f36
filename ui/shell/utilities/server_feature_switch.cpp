#include "ui/shell/utilities/server_feature_switch.h"

#include <QGuiApplication>

#include "app/state/session_state.h"
#include "core/future_watch.h"

namespace pv {
ServerFeatureSwitch::ServerFeatureSwitch(std::shared_ptr<FeatureFlagDocuments> documents)
    : documents_(std::move(documents)), flagDocumentId_(QString::fromLatin1(kPlaidBackendFlag)) {
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    resumed_ = connect(application, &QGuiApplication::applicationStateChanged, this,
                       [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) refresh();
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
  if (resumed_) disconnect(resumed_);
  resumed_ = {};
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

}  // namespace pv
