#include "ui/cloud/recovery/recovery_tab.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/state/sync_identity_refresh.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/recovery/reanchor_ceremony_section.h"
#include "ui/cloud/sync/document_access_section.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* paragraph(const QString& text, const char* name, QWidget* parent) {
  QLabel* line = smallLine(text, name, parent);
  line->setWordWrap(true);
  return line;
}

}  // namespace

QString documentKeyRecoverySuffix(DocumentKeyRecoveryOutcome outcome) {
  switch (outcome) {
    case DocumentKeyRecoveryOutcome::recovered:
      return u" and is syncing the document it was already bound to"_s;
    case DocumentKeyRecoveryOutcome::noLocalDocument:
      return u" and isn't bound to a local document yet, so there is nothing to sync until one is opened here"_s;
    case DocumentKeyRecoveryOutcome::forged:
    case DocumentKeyRecoveryOutcome::unanchored:
    case DocumentKeyRecoveryOutcome::notYetPublished:
      break;
  }
  return QString();
}

std::optional<QString> documentKeyRecoveryAlarmText(DocumentKeyRecoveryOutcome outcome, const QString& documentName) {
  if (outcome == DocumentKeyRecoveryOutcome::unanchored) {
    return u"This document's key on the server can't be checked against your recovery code, so it wasn't used. "
           u"Start again to sync this document from this computer's copy."_s;
  }
  if (outcome == DocumentKeyRecoveryOutcome::forged) {
    return u"⚠ The key for \""_s + documentName +
           u"\" failed verification and was refused. Your account recovery succeeded; only this document is "
           u"affected, and its copy on this computer is untouched. Start again to sync it from here. If this happens "
           u"again, it may be interference — contact support."_s;
  }
  return std::nullopt;
}

QString accountRecoveredText(DocumentKeyRecoveryOutcome outcome) {
  QString text = u"Recovered. This device now holds your account key"_s + documentKeyRecoverySuffix(outcome) +
                 u". The recovery code you just used is now spent — a new one isn't issued automatically; getting "
                 u"another requires rotating your account key, which is not available in this build yet."_s;
  if (outcome == DocumentKeyRecoveryOutcome::forged || outcome == DocumentKeyRecoveryOutcome::unanchored) {
    text += u" To sync your refused document again, re-anchor this account (Cloud Devices ▸ Recovery ▸ Re-anchor "
            u"this account), but only if every other device is permanently gone. After that, the document gets a "
            u"Start again button on Cloud ▸ Sync."_s;
  }
  return text;
}

AccountRecoveryRestoreSection::AccountRecoveryRestoreSection(StateContainer& container, QString userUid,
                                                             QWidget* parent)
    : QWidget(parent), container_(container), userUid_(std::move(userUid)) {
  setObjectName(u"account-recovery-restore-section"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* titleRow = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setObjectName(u"account-recovery-icon"_s);
  icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(20, 20));
  titleRow->addWidget(icon);
  QLabel* title = smallLine(u"Recover this account (all other devices lost)"_s, "account-recovery-title", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  column->addWidget(paragraph(
      u"This is your account's MASTER recovery secret — anyone who has it can access everything in your cloud sync, "
      u"including every device and document. It is SINGLE-USE: once entered successfully, this exact code stops "
      u"working. This recovers the document this device is ALREADY bound to, not your account's full document list "
      u"— a device with every other copy lost cannot currently recover documents it never had open locally."_s,
      "account-recovery-secret-note", this));
  column->addWidget(paragraph(
      u"Use your recovery code only if no other device running Pennyvane Loftdesk is still signed in to cloud sync. "
      u"If one is, open Cloud Devices ▸ Approvals on it and approve this device instead — that keeps your code."_s,
      "account-recovery-approve-note", this));
  column->addWidget(paragraph(u"This code works once. This version of Pennyvane cannot create a new one afterwards."_s,
                              "account-recovery-once-note", this));
  column->addWidget(
      paragraph(u"Pennyvane Slipbox on a phone cannot approve a computer."_s, "account-recovery-phone-note", this));
  code_ = new QLineEdit(this);
  code_->setObjectName(u"account-recovery-code"_s);
  code_->setPlaceholderText(u"Account recovery code"_s);
  code_->setAccessibleName(u"Account recovery code"_s);
  code_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
  column->addWidget(code_);
  button_ = new QPushButton(this);
  button_->setObjectName(u"account-recovery-restore"_s);
  button_->setDefault(true);
  connect(button_, &QPushButton::clicked, this, [this] { restore(); });
  column->addWidget(button_, 0, Qt::AlignLeft);
  result_ = paragraph(QString(), "account-recovery-result", this);
  result_->setForegroundRole(QPalette::Highlight);
  column->addWidget(result_);
  alarm_ = paragraph(QString(), "account-recovery-alarm", this);
  alarm_->setForegroundRole(QPalette::BrightText);
  column->addWidget(alarm_);
  refresh();
}

void AccountRecoveryRestoreSection::refresh() {
  code_->setEnabled(!busy_);
  button_->setEnabled(!busy_);
  button_->setText(busy_ ? u"Restoring…"_s : u"Restore account"_s);
  result_->setText(resultText_);
  result_->setVisible(!resultText_.isEmpty());
  alarm_->setText(alarmText_);
  alarm_->setVisible(!alarmText_.isEmpty());
}

void AccountRecoveryRestoreSection::restore() {
  if (busy_) return;
  const QString code = code_->text().trimmed();
  if (code.isEmpty()) {
    alarmText_ = u"Enter your account recovery code."_s;
    refresh();
    return;
  }
  busy_ = true;
  alarmText_.clear();
  resultText_.clear();
  refresh();

  QPointer<AccountRecoveryRestoreSection> guard(this);
  const auto recovered = [](StateContainer& state) {
    refreshHeldAccountKey(state);
    refreshSyncIdentityValues(state);
    takeUpArrivedDocumentKeys(state);
  };
  whenFinished(runRecoveryRestore(container_, code, userUid_, recovered),
               [guard](const QFuture<RecoveryRestoreResult>& ended) {
    AccountRecoveryRestoreSection* const self = guard.data();
    if (self == nullptr) return;
    const RecoveryRestoreResult result =
        holdsValue(ended) ? ended.result() : RecoveryRestoreResult(RecoveryRestoreFailed{failureOf(ended)});
    if (const auto* failed = std::get_if<RecoveryRestoreFailed>(&result)) {
      self->alarmText_ = classifyFault(failed->error).message();
    } else if (std::holds_alternative<RecoveryRestoreQuarantined>(result)) {
      self->alarmText_ = u"That recovery code didn't work. Check it and try again — a used or invalid code cannot be "
                         u"retried indefinitely."_s;
    } else if (std::holds_alternative<RecoveryRestoreIdentityMismatch>(result)) {
      self->alarmText_ = u"This device is already registered under different keys — see the section above."_s;
    } else if (const auto* restored = std::get_if<RecoveryRestored>(&result)) {
      self->code_->clear();
      self->resultText_ = accountRecoveredText(restored->outcome);
      const DocumentSession session = self->container_.read(documentManagerProvider);
      self->alarmText_ = documentKeyRecoveryAlarmText(restored->outcome, session.name).value_or(QString());
    }
    self->busy_ = false;
    self->refresh();
  });
}

QWidget* recoveryTab(StateContainer& container, const QString& userUid, QWidget* parent) {
  auto* scroll = new ScrollableReveal(parent);
  scroll->setObjectName(u"recovery-tab"_s);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget(scroll);
  list->setObjectName(u"recovery-tab-list"_s);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  if (container.read(loftdeskSyncGateOpenProvider)) {
    column->addWidget(new AccountRecoveryRestoreSection(container, userUid, list));
    column->addWidget(new ReAnchorCeremonySection(container, userUid, list));
  }
  column->addStretch(1);
  scroll->setWidget(list);
  return scroll;
}

}  // namespace pv
