#include "ui/cloud/account/confirm_email_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/sign_in_services.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/error_line.h"

namespace pv {

ConfirmEmailStep::ConfirmEmailStep(SignInScreenParts parts, QString email, std::function<void()> onDone,
                                   std::optional<QString> lead, std::chrono::milliseconds resendDelay,
                                   QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      email_(std::move(email)),
      onDone_(std::move(onDone)),
      resendDelay_(resendDelay) {
  setObjectName(QStringLiteral("confirm-email-step"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (lead) column->addWidget(bodyLine(*lead, "confirm-email-lead", this));
  column->addWidget(bodyLine(confirmEmailBodySpan(email_), "confirm-email-body", this, true));
  notYetLine_ = bodyLine(QString::fromUtf8(kNotConfirmedYetMessage), "confirm-email-not-yet", this);
  column->addWidget(notYetLine_);
  error_ = errorLine(QStringLiteral("confirm-email-error"), this);
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  later_ = new QPushButton(QStringLiteral("Later"), this);
  later_->setObjectName(QStringLiteral("confirm-email-later"));
  sendAgain_ = new QPushButton(QStringLiteral("Send again"), this);
  sendAgain_->setObjectName(QStringLiteral("confirm-email-send-again"));
  confirmed_ = new QPushButton(QStringLiteral("I've confirmed"), this);
  confirmed_->setObjectName(QStringLiteral("confirm-email-confirmed"));
  confirmed_->setProperty("filled", true);
  confirmed_->setDefault(true);
  for (QPushButton* button : {later_, sendAgain_, confirmed_}) buttons->addWidget(button);
  column->addLayout(buttons);

  connect(later_, &QPushButton::clicked, this, [this] {
    if (!busy_ && onDone_) onDone_();
  });
  connect(sendAgain_, &QPushButton::clicked, this, [this] {
    if (canResend_ && !busy_) sendLink();
  });
  connect(confirmed_, &QPushButton::clicked, this, [this] { checkConfirmed(); });
  refresh();
}

ConfirmEmailStep::~ConfirmEmailStep() = default;

void ConfirmEmailStep::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  sendLink();
}

void ConfirmEmailStep::sendLink() {
  canResend_ = false;
  setError(std::nullopt);
  resendTimer_.reset();
  refresh();
  if (!parts_.basics) return;
  whenFinished(this, parts_.basics->sendVerificationEmail(), [this](const QFuture<void>& sent) {
    const std::exception_ptr failure = failureOf(sent);
    if (!failure) {
      resendTimer_ = parts_.clock->startTimer(resendDelay_, [this] {
        canResend_ = true;
        refresh();
      });
      return;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const SignInActionException& error) {
      canResend_ = true;
      setError(basicsFailureLine(error.reason()));
    } catch (...) {
      passOnUnexpectedFailure(this, parts_.reporter, failure);
    }
    refresh();
  });
}

void ConfirmEmailStep::checkConfirmed() {
  if (busy_ || !parts_.basics) return;
  busy_ = true;
  notYet_ = false;
  setError(std::nullopt);
  refresh();
  whenFinished(this, parts_.basics->checkEmailVerified(), [this](const QFuture<bool>& checked) {
    const std::exception_ptr failure = failureOf(checked);
    if (!failure && holdsValue(checked)) {
      if (checked.result()) return confirmed();
      notYet_ = true;
    } else {
      try {
        if (failure) std::rethrow_exception(failure);
      } catch (const SignInActionException& error) {
        setError(basicsFailureLine(error.reason()));
      } catch (...) {
        passOnUnexpectedFailure(this, parts_.reporter, failure);
      }
    }
    busy_ = false;
    refresh();
  });
}

void ConfirmEmailStep::confirmed() {
  // The done action may close what holds the step.
  const QPointer<ConfirmEmailStep> alive(this);
  if (onDone_) onDone_();
  if (alive.isNull()) return;
  busy_ = false;
  refresh();
}

void ConfirmEmailStep::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
}

void ConfirmEmailStep::refresh() {
  // Hidden lines keep no room.
  notYetLine_->setVisible(notYet_);
  later_->setEnabled(!busy_);
  sendAgain_->setEnabled(canResend_ && !busy_);
  confirmed_->setEnabled(!busy_);
}

}  // namespace pv
