#include "ui/documents/encryption/recovery_code_display.h"

#include <QFontDatabase>
#include <QFuture>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/future_watch.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

RecoveryCodeDisplay::RecoveryCodeDisplay(QString codeText, std::function<void(bool)> onConfirmed,
                                         std::shared_ptr<SecretClipboard> clipboard, QWidget* parent)
    : QWidget(parent),
      codeText_(std::move(codeText)),
      lastGroup_(codeText_.section(QLatin1Char('-'), -1)),
      onConfirmed_(std::move(onConfirmed)),
      clipboard_(std::move(clipboard)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* intro = new QLabel(QStringLiteral("Save this recovery code somewhere safe. It's the only way back in if you "
                                          "forget your password \u2014 it won't be shown again."),
                           this);
  intro->setObjectName(QStringLiteral("recovery-code-intro"));
  intro->setWordWrap(true);
  intro->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(intro);

  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("recovery-code-box"));
  box->setStyleSheet(QStringLiteral("#recovery-code-box { border-radius: 8px; background: palette(alternate-base); }"));
  auto* boxLayout = new QVBoxLayout(box);
  auto* code = plainLabel(codeText_, box);
  code->setObjectName(QStringLiteral("recovery-code-text"));
  code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  boxLayout->addWidget(code);
  layout->addWidget(box);

  copyButton_ =
      new QPushButton(appIcon(AppIcon::copy, QPalette::ButtonText), literalText(QStringLiteral("Copy")), this);
  copyButton_->setObjectName(QStringLiteral("recovery-code-copy"));
  copyButton_->setFlat(true);
  connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
  layout->addWidget(copyButton_, 0, Qt::AlignLeft);

  auto* ask = plainLabel(
      QStringLiteral("To confirm you saved it, type the last group (\u201C%1\u201D):").arg(lastGroup_), this);
  ask->setObjectName(QStringLiteral("recovery-code-ask"));
  ask->setWordWrap(true);
  layout->addWidget(ask);

  confirmation_ = new QLineEdit(this);
  confirmation_->setObjectName(QStringLiteral("recovery-code-confirm"));
  confirmation_->setPlaceholderText(QStringLiteral("XXXXX"));
  confirmation_->setMaximumWidth(140);
  connect(confirmation_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (onConfirmed_) onConfirmed_(text.trimmed().toUpper() == lastGroup_);
  });
  layout->addWidget(confirmation_, 0, Qt::AlignLeft);
}

RecoveryCodeDisplay::~RecoveryCodeDisplay() {
  // The code must not stay on the clipboard once it is no longer shown.
  if (clipboard_ && copyChangeCount_.has_value()) (void)clipboard_->clearIfUnchanged(*copyChangeCount_);
}

void RecoveryCodeDisplay::copy() {
  if (!clipboard_) return;
  whenFinished(this, clipboard_->copy(codeText_), [this](const QFuture<int>& copied) {
    try {
      copyChangeCount_ = copied.result();
    } catch (...) {
      return;  // nothing was copied
    }
    copied_ = true;
    setLiteralText(*copyButton_, QStringLiteral("Copied"));
    copyButton_->setIcon(symbolIcon(Symbol::check, palette().color(QPalette::ButtonText)));
  });
}

}  // namespace pv
