#include "cloud/flows/sync/reanchor_flow.h"

#include <QCoreApplication>
#include <QPromise>

#include <optional>
#include <type_traits>
#include <utility>

#include "app/state/state_container.h"
#include "app/state/sync_identity_refresh.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* reAnchorApp() { return QCoreApplication::instance(); }

// The prepared token stays here between the two calls.
class CeremonyAttempt final : public ReAnchorAttempt {
 public:
  CeremonyAttempt(std::shared_ptr<const AccountReAnchorCeremony> ceremony, QString deviceId)
      : ceremony_(std::move(ceremony)), deviceId_(std::move(deviceId)) {}

  QFuture<ReAnchorPrepared> prepare(const QString& userUid) override {
    prepared_->reset();
    return thenOn(reAnchorApp(), ceremony_->prepare(deviceId_, userUid),
                  [keep = ceremony_, slot = prepared_](const AccountReAnchorPrepareResult& result) {
                    return std::visit(
                        [&slot](const auto& value) -> ReAnchorPrepared {
                          using T = std::decay_t<decltype(value)>;
                          if constexpr (std::is_same_v<T, AccountReAnchorNeedsAffirmation>) {
                            *slot = value;
                            return ReAnchorReady{};
                          } else {
                            return value;
                          }
                        },
                        result);
                  });
  }

  QFuture<AccountReAnchorAffirmResult> affirm(const QString& userUid) override {
    if (!prepared_->has_value()) {
      return QtFuture::makeExceptionalFuture<AccountReAnchorAffirmResult>(
          std::make_exception_ptr(StateError("the re-anchor was not prepared")));
    }
    return thenOn(reAnchorApp(), ceremony_->affirm(**prepared_, deviceId_, userUid),
                  [keep = ceremony_](const AccountReAnchorAffirmResult& result) { return result; });
  }

 private:
  std::shared_ptr<const AccountReAnchorCeremony> ceremony_;
  QString deviceId_;
  std::shared_ptr<std::optional<AccountReAnchorNeedsAffirmation>> prepared_ =
      std::make_shared<std::optional<AccountReAnchorNeedsAffirmation>>();
};

template <class T>
std::shared_ptr<const T> required(std::shared_ptr<const T> part, const char* missing) {
  if (part == nullptr) throw StateError(missing);
  return part;
}

}  // namespace

const ComputedProvider<ReAnchorActions> reAnchorActionsProvider(u"reAnchorActionsProvider"_s, [](Ref&) {
  ReAnchorActions actions;
  actions.needed = [](StateContainer& container, const QString& userUid) {
    const std::shared_ptr<const AccountKeyStore> accounts = container.read(accountKeyStoreProvider);
    return thenOn(reAnchorApp(), accounts->wasObtainedViaRecovery(userUid), [accounts, userUid](bool recovered) {
      if (!recovered) return QtFuture::makeReadyFuture(false);
      return thenOn(reAnchorApp(), accounts->wasReAnchored(userUid),
                    [accounts](bool reAnchored) { return !reAnchored; });
    });
  };
  actions.begin = [](StateContainer& container) {
    StateContainer* const state = &container;
    return thenOn(reAnchorApp(), settledValueOf(container, sodiumProvider), [state](
                                                                                 const std::shared_ptr<const Sodium>&
                                                                                     sodium) {
      return thenOn(reAnchorApp(), settledValueOf(*state, enrollmentDeviceIdProvider),
                    [state, sodium](const QString& deviceId) -> std::shared_ptr<ReAnchorAttempt> {
                      auto ceremony = std::make_shared<const AccountReAnchorCeremony>(
                          required(state->read(recoveryAnchorTransportProvider), "no recovery anchor transport"),
                          required(state->read(documentRegistryTransportProvider), "no document registry transport"),
                          required(state->read(enrollmentRingTransportProvider), "no enrolment ring transport"),
                          sodium, deviceId, state->read(keychainKeyValueStoreProvider));
                      return std::make_shared<CeremonyAttempt>(std::move(ceremony), deviceId);
                    });
    });
  };
  return actions;
});

QFuture<ReAnchorResult> runReAnchor(StateContainer& container, const QString& userUid, ReAnchorSteps steps) {
  auto promise = std::make_shared<QPromise<ReAnchorResult>>();
  promise->start();
  QFuture<ReAnchorResult> done = promise->future();
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  const auto end = [promise](ReAnchorResult result) {
    promise->addResult(std::move(result));
    promise->finish();
  };
  const auto failed = [end, reporter](const std::exception_ptr& error) {
    recordErrorUnder(reporter, error, QStringLiteral("accountReAnchor"));
    end(ReAnchorRunFailed{error});
  };
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  QFuture<std::shared_ptr<ReAnchorAttempt>> begun;
  try {
    begun = container.read(reAnchorActionsProvider).begin(container);
  } catch (...) {
    begun = QtFuture::makeExceptionalFuture<std::shared_ptr<ReAnchorAttempt>>(std::current_exception());
  }
  QFuture<std::pair<std::shared_ptr<ReAnchorAttempt>, ReAnchorPrepared>> prepared =
      thenOn(reAnchorApp(), begun, [userUid](const std::shared_ptr<ReAnchorAttempt>& attempt) {
        return thenOn(reAnchorApp(), attempt->prepare(userUid), [attempt](const ReAnchorPrepared& result) {
          return std::pair(attempt, result);
        });
      });
  whenFinished(prepared, [=](const QFuture<std::pair<std::shared_ptr<ReAnchorAttempt>, ReAnchorPrepared>>& ended) {
    if (const std::exception_ptr error = failureOf(ended)) return failed(error);
    if (!holdsValue(ended)) return end(ReAnchorNotAffirmed{});
    const auto [attempt, result] = ended.result();
    if (!std::holds_alternative<ReAnchorReady>(result)) return end(ReAnchorRefused{result});
    QFuture<bool> asked = steps.affirm ? steps.affirm() : QtFuture::makeReadyFuture(false);
    whenFinished(asked, [=, attempt = attempt](const QFuture<bool>& answered) {
      if (!(holdsValue(answered) && answered.result())) return end(ReAnchorNotAffirmed{});
      QFuture<AccountReAnchorAffirmResult> affirmed;
      try {
        affirmed = attempt->affirm(userUid);
      } catch (...) {
        affirmed = QtFuture::makeExceptionalFuture<AccountReAnchorAffirmResult>(std::current_exception());
      }
      whenFinished(affirmed, [=](const QFuture<AccountReAnchorAffirmResult>& run) {
        if (const std::exception_ptr error = failureOf(run)) return failed(error);
        if (!holdsValue(run)) return end(ReAnchorNotAffirmed{});
        const AccountReAnchorAffirmResult outcome = run.result();
        // Read anew even when the card has gone: the re-anchored mark and
        // the removal eligibility follow the account key.
        if (std::holds_alternative<AccountReAnchorCompleted>(outcome) && !lifetime.expired()) {
          refreshSyncIdentityValues(*state);
          if (steps.completed) steps.completed(*state);
        }
        end(outcome);
      });
    });
  });
  return done;
}

}  // namespace pv
