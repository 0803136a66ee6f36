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
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "ui/cloud/devices/this_device_state.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/support_address.h"
#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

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

QString supportAdvice(const QString& opening, const char* reasonCode) {
  return opening + u" Either approve this device from another signed-in device of this account, or contact support at "_s +
         supportEmailAddress() + u" with the reason code "_s + QString::fromLatin1(reasonCode) + u"."_s;
}

QString notYetAvailable(const QString& reason) { return u"Re-anchoring is not available yet: "_s + reason + u"."_s; }

}  // namespace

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
  QPointer<ReAnchorCeremonySection> guard(this);
  ReAnchorSteps steps;
  // A card that went while the dialog was open drops the answer.
  steps.affirm = [guard] {
    if (!guard) return QtFuture::makeReadyFuture(false);
    return continueOn(showReAnchorAffirmationDialog(guard), [guard](const QFuture<bool>& answered) {
      return QtFuture::makeReadyFuture(guard != nullptr && holdsValue(answered) && answered.result());
    });
  };
  steps.completed = [](StateContainer& container) { refreshHeldAccountKey(container); };
  whenFinished(runReAnchor(container_, userUid_, std::move(steps)), [guard](const QFuture<ReAnchorResult>& ended) {
    ReAnchorCeremonySection* const self = guard.data();
    if (self == nullptr) return;
    self->busy_ = false;
    if (!holdsValue(ended)) return self->refresh();
    const ReAnchorResult result = ended.result();
    if (const auto* failed = std::get_if<ReAnchorRunFailed>(&result)) return self->fail(failed->error);
    if (const auto* refused = std::get_if<ReAnchorRefused>(&result)) {
      self->errorText_ = reAnchorPrepareErrorText(refused->prepared).value_or(QString());
    } else if (const auto* affirmed = std::get_if<AccountReAnchorAffirmResult>(&result)) {
      if (const std::optional<QString> line = reAnchorAffirmErrorText(*affirmed)) {
        self->errorText_ = *line;
      } else {
        self->successText_ = reAnchorCompletedText();
      }
    }
    self->refresh();
  });
}

}  // namespace pv
