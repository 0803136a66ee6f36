#include "ui/foundation/inputs/password_field.h"

#include <QAction>
#include <QPalette>

#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

PasswordField::PasswordField(QString showTooltip, QString hideTooltip, QWidget* parent)
    : QLineEdit(parent),
      showTooltip_(std::move(showTooltip)),
      hideTooltip_(std::move(hideTooltip)),
      toggle_(new QAction(this)) {
  toggle_->setObjectName(QStringLiteral("password-toggle"));
  addAction(toggle_, QLineEdit::TrailingPosition);
  connect(toggle_, &QAction::triggered, this, [this] { setObscured(!obscured_); });
  setObscured(true);
}

void PasswordField::setObscured(bool obscured) {
  obscured_ = obscured;
  setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  // No suggestions, corrections or capitals ever; a hidden text is also
  // kept out of input-method memory.
  Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
  if (obscured) hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
  setInputMethodHints(hints);
  const QString& tip = obscured ? showTooltip_ : hideTooltip_;
  toggle_->setToolTip(tip);
  setLiteralText(*toggle_, tip);
  toggle_->setIcon(symbolIcon(obscured ? Symbol::eye : Symbol::eyeCrossed, palette().color(QPalette::Text)));
}

}  // namespace pv
