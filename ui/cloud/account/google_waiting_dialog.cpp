#include "ui/cloud/account/google_waiting_dialog.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/google_desktop_sign_in.h"
#include "core/future_watch.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

GoogleWaitingDialog::GoogleWaitingDialog(std::shared_ptr<GoogleSignInAttempt> attempt, QWidget* parent)
    : QDialog(parent), attempt_(std::move(attempt)) {
  setObjectName(QStringLiteral("google-waiting-dialog"));
  setModal(true);
  setWindowTitle(QString());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* layout = new QVBoxLayout(this);
  QLabel* message = plainLabel(QStringLiteral("Finish signing in with Google in your browser."), this);
  message->setObjectName(QStringLiteral("google-waiting-message"));
  message->setWordWrap(true);
  layout->addWidget(message);

  linkPart_ = new QWidget(this);
  linkPart_->setObjectName(QStringLiteral("google-waiting-link-part"));
  auto* link = new QVBoxLayout(linkPart_);
  link->setContentsMargins(0, 0, 0, 0);
  QLabel* failed = plainLabel(QStringLiteral("Couldn't open your browser. Copy this link into it:"), linkPart_);
  failed->setObjectName(QStringLiteral("google-waiting-open-failed"));
  failed->setWordWrap(true);
  link->addWidget(failed);
  // Read-only plain text that breaks anywhere: the address has no spaces,
  // and a label would either widen the dialog or cut the address short.
  auto* address = new QPlainTextEdit(linkPart_);
  address->setObjectName(QStringLiteral("google-waiting-link"));
  address->setPlainText(attempt_->authorizationUrl());
  address->setReadOnly(true);
  address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  address->setWordWrapMode(QTextOption::WrapAnywhere);
  address->setFrameShape(QFrame::NoFrame);
  address->viewport()->setAutoFillBackground(false);
  QFont small = address->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  address->setFont(small);
  address->setFixedHeight(QFontMetrics(small).lineSpacing() * 5 + 8);
  link->addWidget(address);
  auto* copy = new QPushButton(QStringLiteral("Copy link"), linkPart_);
  copy->setObjectName(QStringLiteral("google-waiting-copy-link"));
  copy->setAutoDefault(false);
  const QString url = attempt_->authorizationUrl();
  connect(copy, &QPushButton::clicked, this, [url] { QGuiApplication::clipboard()->setText(url); });
  link->addWidget(copy, 0, Qt::AlignLeft);
  linkPart_->hide();
  layout->addWidget(linkPart_);

  auto* actions = new QHBoxLayout();
  actions->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("google-waiting-cancel"));
  connect(cancel, &QPushButton::clicked, this, &GoogleWaitingDialog::reject);
  actions->addWidget(cancel);
  layout->addLayout(actions);
  setMinimumWidth(400);

  (void)thenOn(this, attempt_->opened(), [this](bool opened) {
    if (!opened) showLink();
  });
  whenFinished(this, attempt_->result(), [this](const QFuture<DesktopGoogleTokens>&) { attemptEnded(); });
}

GoogleWaitingDialog::~GoogleWaitingDialog() { reject(); }

void GoogleWaitingDialog::showLink() {
  browserOpened_ = false;
  linkPart_->show();
  adjustSize();
}

void GoogleWaitingDialog::reject() {
  if (closed_ || attempt_->result().isFinished()) return;
  (void)attempt_->cancel();
}

void GoogleWaitingDialog::closeEvent(QCloseEvent* event) {
  if (closed_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  reject();
}

void GoogleWaitingDialog::attemptEnded() {
  if (closed_) return;
  closed_ = true;
  done(QDialog::Accepted);
}

}  // namespace pv
