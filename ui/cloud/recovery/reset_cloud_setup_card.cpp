#include "ui/cloud/recovery/reset_cloud_setup_card.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPromise>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/flows/devices/own_ring_entry_removal.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "core/future_watch.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* wrapped(const QString& text, const char* name, QWidget* parent) {
  QLabel* line = smallLine(text, name, parent);
  line->setWordWrap(true);
  return line;
}

WatchedFlag& wipeStuckFlag() { return processSyncIdentityWipeState()->_wipeStuck(); }

}  // namespace

const ComputedProvider<ResetCloudSetupActions> resetCloudSetupActionsProvider(
    u"resetCloudSetupActionsProvider"_s, [](Ref&) {
      ResetCloudSetupActions actions;
      actions.removeOwnRingEntry = [](StateContainer& container, const QString& userUid) {
        return revokeOwnRingEntry(container, userUid);
      };
      actions.wipe = [](StateContainer& container) { return wipeThisDeviceSyncIdentity(container); };
      actions.holdsAccountKey = [](StateContainer& container, const QString& userUid, QObject* owner) {
        refreshHeldAccountKey(container);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        QFuture<bool> answer = promise->future();
        auto watch = std::make_shared<StateSubscription>();
        // True once the value has settled and the answer is given.
        const auto settle = [promise](const AsyncValue<std::optional<HeldAccountKey>>& value) {
          if (promise->future().isFinished()) return true;
          if (!value.hasData() && value.errorOrNull() == nullptr) return false;
          promise->addResult(value.errorOrNull() != nullptr || value.value().has_value());
          promise->finish();
          return true;
        };
        if (!settle(container.read(heldAccountKeyProvider, userUid))) {
          *watch = container.listen(owner, heldAccountKeyProvider, userUid,
                                    [settle, watch](const auto*, const AsyncValue<std::optional<HeldAccountKey>>& now) {
                                      if (!settle(now)) return;
                                      // Dropped after this call, not within it.
                                      QMetaObject::invokeMethod(
                                          QCoreApplication::instance(), [watch] { *watch = StateSubscription(); },
                                          Qt::QueuedConnection);
                                    });
        }
        return answer;
      };
      return actions;
    });

std::optional<QString> resetCloudSetupCaution(bool signedIn, bool holdsAccountKey) {
  if (!signedIn) {
    return u"If this computer was the only device holding an account's encryption key, that account's synced data "
           u"may need its recovery code to be recovered elsewhere after this reset."_s;
  }
  if (holdsAccountKey) {
    return u"This computer holds your account's encryption key. If it is your only device that does, you will need "
           u"your recovery code to get your synced data back on any device after this reset."_s;
  }
  return std::nullopt;
}

ResetCloudSetupCard::ResetCloudSetupCard(StateContainer& container, std::optional<QString> userUid, QWidget* parent)
    : QWidget(parent), container_(container), userUid_(std::move(userUid)) {
  setObjectName(u"reset-cloud-setup-card"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  QLabel* title = smallLine(u"Reset"_s, "reset-cloud-setup-title", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  column->addWidget(wrapped(u"Clears this computer's cloud-sync identity — its device keys, its pairing with your "
                            u"account and the sync keys kept for it. Your documents and backups are not touched."_s,
                            "reset-cloud-setup-description", this));
  stuck_ = wrapped(u"This computer didn't finish resetting its cloud setup, so sync can't run here. Reset this "
                   u"computer's cloud setup again to fix it."_s,
                   "reset-cloud-setup-stuck", this);
  stuck_->setForegroundRole(QPalette::BrightText);
  column->addWidget(stuck_);
  error_ = wrapped(QString(), "reset-cloud-setup-error", this);
  error_->setForegroundRole(QPalette::BrightText);
  column->addWidget(error_);
  doneLine_ = wrapped(u"This computer's cloud setup has been reset. To sync again, click Make this device "
                      u"discoverable above and approve this computer from a device that already syncs."_s,
                      "reset-cloud-setup-done", this);
  column->addWidget(doneLine_);
  button_ = new QPushButton(this);
  button_->setObjectName(u"reset-cloud-setup-button"_s);
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] { confirmAndReset(); });
  column->addWidget(button_, 0, Qt::AlignLeft);
  QPointer<ResetCloudSetupCard> guard(this);
  stuckListener_ = wipeStuckFlag().listen([guard](bool) {
    if (ResetCloudSetupCard* self = guard.data()) self->refresh();
  });
  refresh();
}

ResetCloudSetupCard::~ResetCloudSetupCard() { wipeStuckFlag().unlisten(stuckListener_); }

void ResetCloudSetupCard::refresh() {
  stuck_->setVisible(wipeStuckFlag().value() && errorText_.isEmpty());
  error_->setText(errorText_);
  error_->setVisible(!errorText_.isEmpty());
  doneLine_->setVisible(done_);
  button_->setVisible(!done_);
  button_->setEnabled(!resetting_);
  button_->setText(resetting_ ? u"Resetting…"_s : u"Reset this computer's cloud setup"_s);
}

void ResetCloudSetupCard::confirmAndReset() {
  if (resetting_ || confirmation_ != nullptr) return;
  if (!userUid_) {
    ask(resetCloudSetupCaution(false, false));
    return;
  }
  QPointer<ResetCloudSetupCard> guard(this);
  QFuture<bool> held = container_.read(resetCloudSetupActionsProvider).holdsAccountKey(container_, *userUid_, this);
  whenFinished(held, [guard](const QFuture<bool>& read) {
    ResetCloudSetupCard* const self = guard.data();
    if (self == nullptr) return;
    // A failed read counts as a held key, so the caution is not lost.
    self->ask(resetCloudSetupCaution(true, !holdsValue(read) || read.result()));
  });
}

void ResetCloudSetupCard::ask(const std::optional<QString>& caution) {
  auto* dialog = new QDialog(window());
  dialog->setObjectName(u"reset-cloud-setup-confirm"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(u"Reset this computer's cloud setup?"_s);
  auto* column = new QVBoxLayout(dialog);
  QLabel* title = smallLine(u"Reset this computer's cloud setup?"_s, "reset-cloud-setup-confirm-title", dialog);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  column->addWidget(wrapped(u"This clears this computer's cloud-sync identity: its device keys, its pairing with your "
                            u"account, and its sync settings. Your documents and the Backups folder are not touched. "
                            u"This computer stays signed in, but it will need to be set up or paired again before "
                            u"cloud sync works."_s,
                            "reset-cloud-setup-confirm-text", dialog));
  if (caution) {
    QLabel* line = wrapped(*caution, "reset-cloud-setup-caution", dialog);
    line->setForegroundRole(QPalette::BrightText);
    column->addWidget(line);
  }
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  auto* cancel = new QPushButton(u"Cancel"_s, dialog);
  cancel->setObjectName(u"reset-cloud-setup-cancel"_s);
  cancel->setAutoDefault(false);
  auto* confirm = new QPushButton(u"Reset this computer's cloud setup"_s, dialog);
  confirm->setObjectName(u"reset-cloud-setup-confirm-button"_s);
  confirm->setDefault(true);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  column->addLayout(actions);
  confirmation_ = dialog;
  QPointer<ResetCloudSetupCard> guard(this);
  connect(dialog, &QDialog::finished, this, [guard](int answer) {
    ResetCloudSetupCard* const self = guard.data();
    if (self == nullptr) return;
    self->confirmation_ = nullptr;
    if (answer == QDialog::Accepted) self->reset();
  });
  dialog->open();
}

void ResetCloudSetupCard::reset() {
  resetting_ = true;
  errorText_.clear();
  done_ = false;
  refresh();
  QPointer<ResetCloudSetupCard> guard(this);
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  const ResetCloudSetupActions actions = container_.read(resetCloudSetupActionsProvider);
  QFuture<bool> removed = QtFuture::makeReadyFuture(false);
  if (userUid_ && actions.removeOwnRingEntry) {
    try {
      removed = actions.removeOwnRingEntry(container_, *userUid_);
    } catch (...) {
      removed = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
  }
  // A ring that cannot be reached leaves the entry, but never blocks the wipe.
  StateContainer* const state = &container_;
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  QFuture<void> wiped = continueOn(removed, [state, lifetime, actions, reporter](const QFuture<bool>& ended) {
    if (const std::exception_ptr error = failureOf(ended)) {
      recordErrorUnder(reporter, error, u"resetCloudSetupRingEntry"_s);
    }
    if (lifetime.expired()) return QtFuture::makeReadyFuture();
    return actions.wipe(*state);
  });
  whenFinished(wiped, [guard, reporter](const QFuture<void>& ended) {
    const std::exception_ptr error = failureOf(ended);
    if (error) recordErrorUnder(reporter, error, u"resetCloudSetup"_s);
    ResetCloudSetupCard* const self = guard.data();
    if (self == nullptr) return;
    if (error) {
      self->errorText_ = u"Couldn't reset this computer's cloud setup. Try again."_s;
    } else {
      self->done_ = true;
    }
    self->resetting_ = false;
    self->refresh();
  });
}

QWidget* resetCloudSetupCard(StateContainer& container, const std::optional<QString>& userUid, QWidget* parent) {
  return new ResetCloudSetupCard(container, userUid, parent);
}

}  // namespace pv
