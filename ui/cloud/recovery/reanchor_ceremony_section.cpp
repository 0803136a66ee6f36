#include "ui/cloud/recovery/reanchor_ceremony_section.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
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
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/support_address.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* reAnchorApp() { return QCoreApplication::instance(); }

QLabel* wrapped(const QString& text, const char* name, QWidget* parent) {
  QLabel* line = smallLine(text, name, parent);
  line->setWordWrap(true);
  return line;
}

void makeBold(QLabel* label) {
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
}

// The error colour laid thinly over the base colour.
QColor errorContainerColour(const QWidget& widget) {
  const QColor error = widget.palette().color(QPalette::BrightText);
  const QColor base = widget.palette().color(QPalette::Base);
  const auto mix = [](int under, int over) { return (under * 85 + over * 15) / 100; };
  return QColor(mix(base.red(), error.red()), mix(base.green(), error.green()), mix(base.blue(), error.blue()));
}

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

QString supportAdvice(const QString& opening, const char* reasonCode) {
  return opening + u" Either approve this device from another signed-in device of this account, or contact support at "_s +
         supportEmailAddress() + u" with the reason code "_s + QString::fromLatin1(reasonCode) + u"."_s;
}

QString notYetAvailable(const QString& reason) { return u"Re-anchoring is not available yet: "_s + reason + u"."_s; }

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

std::optional<QString> reAnchorPrepareErrorText(const ReAnchorPrepared& prepared) {
  if (std::holds_alternative<ReAnchorReady>(prepared)) return std::nullopt;
  if (const auto* notMet = std::get_if<AccountReAnchorPreconditionsNotMet>(&prepared)) {
    return notYetAvailable(notMet->reason);
  }
  if (std::holds_alternative<AccountReAnchorNoValidBeacon>(prepared)) {
    return supportAdvice(u"No recoverable trust point was found for this account."_s, "no_valid_beacon");
  }
  return supportAdvice(u"This account's trust point could not be fully verified."_s, "revoked_list_unverifiable");
}

std::optional<QString> reAnchorAffirmErrorText(const AccountReAnchorAffirmResult& affirmed) {
  if (const auto* failed = std::get_if<AccountReAnchorFailed>(&affirmed)) {
    return u"Re-anchoring failed: "_s + failed->error + u". You can try again."_s;
  }
  if (const auto* notMet = std::get_if<AccountReAnchorPreconditionsNotMet>(&affirmed)) {
    return notYetAvailable(notMet->reason);
  }
  return std::nullopt;
}

QString reAnchorCompletedText() {
  return u"This device is now your account's sole trusted device. Every other device will need to be set up again "
         u"from scratch."_s;
}

ReAnchorAffirmationDialog::ReAnchorAffirmationDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(u"reanchor-affirmation-dialog"_s);
  setWindowTitle(u"Re-anchor this account?"_s);
  QVBoxLayout* column = fixedWidthColumn(*this, 480);
  column->addWidget(dialogTitle(u"Re-anchor this account?"_s, "reanchor-affirmation-title", this));
  column->addWidget(wrapped(
      u"Re-anchoring makes THIS device the only trusted device on your account. Every other device you ever used will "
      u"stop working until you set it up again from scratch. Only continue if every other device is permanently gone "
      u"or wiped. If any other device still works, STOP — continuing will split your account in two."_s,
      "reanchor-affirmation-text", this));
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  QPushButton* cancel = dialogActionButton(u"Cancel"_s, "reanchor-affirmation-cancel", this);
  QPushButton* confirm = dialogActionButton(u"Re-anchor"_s, "reanchor-affirmation-confirm", this, true);
  // Filled in the error colours.
  QPalette danger = confirm->palette();
  danger.setColor(QPalette::Button, danger.color(QPalette::BrightText));
  danger.setColor(QPalette::ButtonText, danger.color(QPalette::Base));
  confirm->setPalette(danger);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  column->addLayout(actions);
}

QFuture<bool> showReAnchorAffirmationDialog(QWidget* context) {
  auto* dialog = new ReAnchorAffirmationDialog(context->window());
  QPointer<ReAnchorAffirmationDialog> asked(dialog);
  return openForAnswer<bool>(
      dialog, [asked] { return asked != nullptr && asked->result() == QDialog::Accepted; }, false);
}

ReAnchorCeremonySection::ReAnchorCeremonySection(StateContainer& container, QString userUid, QWidget* parent)
    : QWidget(parent), container_(container), userUid_(std::move(userUid)) {
  setObjectName(u"reanchor-ceremony-section"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new QFrame(this);
  box->setObjectName(u"reanchor-ceremony-card"_s);
  box->setStyleSheet(
      u"#%1 { background: %2; border-radius: 8px; }"_s.arg(box->objectName(), errorContainerColour(*box).name()));
  outer->addWidget(box);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(8);
  auto* titleRow = new QHBoxLayout();
  auto* icon = new QLabel(box);
  icon->setObjectName(u"reanchor-ceremony-icon"_s);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
  titleRow->addWidget(icon);
  QLabel* title = smallLine(u"Re-anchor this account"_s, "reanchor-ceremony-title", box);
  makeBold(title);
  title->setForegroundRole(QPalette::BrightText);
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  column->addWidget(wrapped(u"This device restored your account, so it can't sync documents until it re-anchors as "
                            u"the account's new sole trusted device. Only do this once every other device is "
                            u"permanently gone."_s,
                            "reanchor-ceremony-text", box));
  button_ = new QPushButton(box);
  button_->setObjectName(u"reanchor-ceremony-start"_s);
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] { start(); });
  column->addWidget(button_, 0, Qt::AlignLeft);
  success_ = wrapped(QString(), "reanchor-ceremony-success", box);
  makeBold(success_);
  column->addWidget(success_);
  error_ = wrapped(QString(), "reanchor-ceremony-error", box);
  error_->setForegroundRole(QPalette::BrightText);
  column->addWidget(error_);
  refresh();
  check();
}

void ReAnchorCeremonySection::setUserUid(const QString& userUid) {
  if (userUid == userUid_) return;
  userUid_ = userUid;
  checking_ = true;
  refresh();
  check();
}

void ReAnchorCeremonySection::check() {
  const int round = ++checkRound_;
  QPointer<ReAnchorCeremonySection> guard(this);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  QFuture<bool> needed;
  try {
    needed = container_.read(reAnchorActionsProvider).needed(container_, userUid_);
  } catch (...) {
    needed = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  whenFinished(needed, [guard, reporter, round](const QFuture<bool>& read) {
    const std::exception_ptr error = failureOf(read);
    // An unreadable mark leaves the card hidden; the report says why.
    if (error) recordErrorUnder(reporter, error, u"accountReAnchorCheck"_s);
    ReAnchorCeremonySection* const self = guard.data();
    if (self == nullptr || round != self->checkRound_) return;
    self->visible_ = holdsValue(read) && read.result();
    self->checking_ = false;
    self->refresh();
  });
}

void ReAnchorCeremonySection::refresh() {
  setVisible(!checking_ && visible_);
  button_->setEnabled(!busy_);
  button_->setText(busy_ ? u"Working…"_s : u"Start re-anchoring"_s);
  success_->setText(successText_);
  success_->setVisible(!successText_.isEmpty());
  error_->setText(errorText_);
  error_->setVisible(!errorText_.isEmpty());
}

void ReAnchorCeremonySection::fail(const std::exception_ptr& error) {
  errorText_ = classifyFault(error).message();
  busy_ = false;
  refresh();
}

void ReAnchorCeremonySection::start() {
  if (busy_) return;
  busy_ = true;
  errorText_.clear();
  successText_.clear();
  refresh();

  const QString userUid = userUid_;
  QPointer<ReAnchorCeremonySection> guard(this);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  QFuture<std::shared_ptr<ReAnchorAttempt>> begun;
  try {
    begun = container_.read(reAnchorActionsProvider).begin(container_);
  } catch (...) {
    begun = QtFuture::makeExceptionalFuture<std::shared_ptr<ReAnchorAttempt>>(std::current_exception());
  }
  const auto failed = [guard, reporter](const std::exception_ptr& error) {
    recordErrorUnder(reporter, error, u"accountReAnchor"_s);
    if (ReAnchorCeremonySection* self = guard.data()) self->fail(error);
  };
  QFuture<std::pair<std::shared_ptr<ReAnchorAttempt>, ReAnchorPrepared>> prepared =
      thenOn(reAnchorApp(), begun, [userUid](const std::shared_ptr<ReAnchorAttempt>& attempt) {
        return thenOn(reAnchorApp(), attempt->prepare(userUid), [attempt](const ReAnchorPrepared& result) {
          return std::pair(attempt, result);
        });
      });
  whenFinished(prepared, [guard, failed](const auto& ended) {
    if (const std::exception_ptr error = failureOf(ended)) return failed(error);
    ReAnchorCeremonySection* const self = guard.data();
    if (self == nullptr) return;
    const auto [attempt, result] = ended.result();
    if (const std::optional<QString> refused = reAnchorPrepareErrorText(result)) {
      self->errorText_ = *refused;
      self->busy_ = false;
      self->refresh();
      return;
    }
    self->affirm(attempt);
  });
}

void ReAnchorCeremonySection::affirm(const std::shared_ptr<ReAnchorAttempt>& attempt) {
  const QString userUid = userUid_;
  QPointer<ReAnchorCeremonySection> guard(this);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  whenFinished(showReAnchorAffirmationDialog(this), [=](const QFuture<bool>& answered) {
    ReAnchorCeremonySection* const self = guard.data();
    if (self == nullptr) return;
    if (!(holdsValue(answered) && answered.result())) {
      self->busy_ = false;
      self->refresh();
      return;
    }
    QFuture<AccountReAnchorAffirmResult> affirmed;
    try {
      affirmed = attempt->affirm(userUid);
    } catch (...) {
      affirmed = QtFuture::makeExceptionalFuture<AccountReAnchorAffirmResult>(std::current_exception());
    }
    whenFinished(affirmed, [=](const QFuture<AccountReAnchorAffirmResult>& ended) {
      if (const std::exception_ptr error = failureOf(ended)) {
        recordErrorUnder(reporter, error, u"accountReAnchor"_s);
        if (ReAnchorCeremonySection* left = guard.data()) left->fail(error);
        return;
      }
      const AccountReAnchorAffirmResult result = ended.result();
      // The values that follow the account key are read anew even when the
      // section has gone: the re-anchored mark and the removal eligibility.
      if (std::holds_alternative<AccountReAnchorCompleted>(result) && !lifetime.expired()) {
        refreshSyncIdentityValues(*state);
        refreshHeldAccountKey(*state);
      }
      ReAnchorCeremonySection* const left = guard.data();
      if (left == nullptr) return;
      if (const std::optional<QString> refused = reAnchorAffirmErrorText(result)) {
        left->errorText_ = *refused;
      } else {
        left->successText_ = reAnchorCompletedText();
      }
      left->busy_ = false;
      left->refresh();
    });
  });
}

}  // namespace pv
