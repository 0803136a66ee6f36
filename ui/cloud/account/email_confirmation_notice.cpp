#include "ui/cloud/account/email_confirmation_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/app_lifecycle.h"
#include "app/state/async_value.h"
#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/error_line.h"

namespace pv {

EmailConfirmationNotice::EmailConfirmationNotice(SignInScreenParts parts, EmailConfirmationNoticeOptions options,
                                                 QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), options_(std::move(options)) {
  setObjectName(QStringLiteral("email-confirmation-notice"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  row->addWidget(bodyLine(options_.lead, "email-confirmation-lead", this), 1);
  if (parts_.basics) {
    sendLink_ = new QPushButton(QStringLiteral("Send link"), this);
    sendLink_->setObjectName(QStringLiteral("email-confirmation-send-link"));
    row->addWidget(sendLink_);
    connect(sendLink_, &QPushButton::clicked, this, [this] { sendLink(); });
    if (options_.showConfirmed) {
      confirmed_ = new QPushButton(QStringLiteral("I've confirmed"), this);
      confirmed_->setObjectName(QStringLiteral("email-confirmation-confirmed"));
      row->addWidget(confirmed_);
      connect(confirmed_, &QPushButton::clicked, this, [this] { checkConfirmed(); });
    }
  }
  column->addLayout(row);
  body_ = smallLine(QString(), "email-confirmation-body", this, true);
  notYetLine_ = smallLine(QString::fromUtf8(kNotConfirmedYetMessage), "email-confirmation-not-yet", this);
  errorLine_ = errorLine(QStringLiteral("email-confirmation-error"), this);
  QFont small = errorLine_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  errorLine_->setFont(small);
  for (QLabel* line : {body_, notYetLine_, errorLine_}) column->addWidget(line);

  if (parts_.lifecycle) {
    lifecycleObserver_ = parts_.lifecycle->addObserver([this](AppLifecycleState state) {
      if (state == AppLifecycleState::resumed && active_) checkQuietly();
    });
  }
  refresh();
}

EmailConfirmationNotice::~EmailConfirmationNotice() {
  if (parts_.lifecycle) parts_.lifecycle->removeObserver(lifecycleObserver_);
}

void EmailConfirmationNotice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (active_) return;
  active_ = true;
  checkQuietly();
}

void EmailConfirmationNotice::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  active_ = false;
}

void EmailConfirmationNotice::sendLink() {
  if (busy_ || !parts_.basics) return;
  const std::optional<QString> address = parts_.auth ? parts_.auth->current().email : std::nullopt;
  busy_ = true;
  error_.reset();
  notYet_ = false;
  refresh();
  whenFinished(this, parts_.basics->sendVerificationEmail(), [this, address](const QFuture<void>& sent) {
    busy_ = false;
    if (const std::exception_ptr failure = failureOf(sent)) {
      failed(failure);
    } else if (address) {
      sentTo_ = address;
    }
    refresh();
  });
}

void EmailConfirmationNotice::checkConfirmed() {
  if (busy_ || !parts_.basics) return;
  busy_ = true;
  error_.reset();
  notYet_ = false;
  refresh();
  whenFinished(this, parts_.basics->checkEmailVerified(), [this](const QFuture<bool>& checked) {
    busy_ = false;
    if (const std::exception_ptr failure = failureOf(checked)) {
      failed(failure);
    } else if (holdsValue(checked)) {
      if (checked.result()) {
        refresh();
        return confirmed();
      }
      notYet_ = true;
    }
    refresh();
  });
}

void EmailConfirmationNotice::checkQuietly() {
  if (!options_.autoCheck || !parts_.basics || checkingQuietly_) return;
  checkingQuietly_ = true;
  whenFinished(this, parts_.basics->checkEmailVerified(), [this](const QFuture<bool>& checked) {
    checkingQuietly_ = false;
    // A failure, or an address still unconfirmed, shows nothing.
    if (holdsValue(checked) && checked.result()) confirmed();
  });
}

void EmailConfirmationNotice::confirmed() {
  if (options_.onConfirmed) options_.onConfirmed();
}

void EmailConfirmationNotice::failed(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SignInActionException& error) {
    error_ = basicsFailureLine(error.reason());
  } catch (...) {
    passOnUnexpectedFailure(this, parts_.reporter, failure);
  }
}

void EmailConfirmationNotice::refresh() {
  if (sendLink_ != nullptr) sendLink_->setEnabled(!busy_);
  if (confirmed_ != nullptr) confirmed_->setEnabled(!busy_);
  body_->setText(sentTo_ ? confirmEmailBodySpan(*sentTo_) : QString());
  body_->setVisible(sentTo_.has_value());
  notYetLine_->setVisible(notYet_);
  errorLine_->setText(error_.value_or(QString()));
  errorLine_->setVisible(error_.has_value());
}

SettingsEmailConfirmationRow::SettingsEmailConfirmationRow(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("settings-email-confirmation-row"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>&) { refresh(); });
  container_.observe(this, accountBasicsProvider, [this](const std::shared_ptr<AccountBasics>&) { refresh(); });
}

void SettingsEmailConfirmationRow::refresh() {
  const AsyncValue<AuthSession> session = container_.read(authSessionProvider);
  const AuthSession* current = session.dataOrNull();
  std::optional<QString> uid;
  if (current != nullptr && current->uid && !current->emailVerified && container_.read(accountBasicsProvider) &&
      current->uid != confirmedUid_) {
    uid = current->uid;
  }
  if (notice_ != nullptr && noticeUid_ != uid) {
    // Not deleted at once: this may run inside the notice's own check.
    notice_->hide();
    notice_->deleteLater();
    notice_ = nullptr;
  }
  noticeUid_ = uid;
  if (uid && notice_ == nullptr) {
    EmailConfirmationNoticeOptions options;
    options.lead = QStringLiteral("Email not confirmed");
    options.showConfirmed = true;
    options.autoCheck = true;
    options.onConfirmed = [this, uid] {
      confirmedUid_ = uid;
      refresh();
    };
    notice_ = new EmailConfirmationNotice(SignInScreenParts::of(container_), std::move(options), this);
    layout()->addWidget(notice_);
  }
  setVisible(uid.has_value());
}

}  // namespace pv
