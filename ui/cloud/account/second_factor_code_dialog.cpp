#include "ui/cloud/account/second_factor_code_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/future_watch.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

using A = SecondFactorAnswer;

const char* const kPlainBody = "Open your authenticator app and enter the 6-digit sign-in code for Pennyvane.";
const char* const kWrongCode =
    "That code didn't work. Enter the code your app shows now; it changes every 30 seconds.";

// The dialog open over `window` that takes input now (a sign-in dialog that
// asked for the code), else the window: the prompt stacks above it.
QWidget* promptParent(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  for (QWidget* up = modal; up != nullptr; up = up->parentWidget()) {
    if (up == window) return modal;
  }
  return window;
}

QString choiceTitle(const SecondFactorHint& hint) {
  return hint.displayName.isEmpty() ? QStringLiteral("Authenticator app") : hint.displayName;
}

}  // namespace

QString codeDialogBodyNamed(const QString& name) {
  return QStringLiteral("Open your authenticator app (\u201c") + name +
         QStringLiteral("\u201d) and enter the 6-digit sign-in code for Pennyvane.");
}

SecondFactorCodeDialog::SecondFactorCodeDialog(QList<SecondFactorHint> hints, SecondFactorSubmit submit,
                                               QWidget* parent)
    : QDialog(parent), hints_(std::move(hints)), submit_(std::move(submit)) {
  setObjectName(QStringLiteral("second-factor-dialog"));
  setModal(true);
  setWindowTitle(QStringLiteral("Enter your sign-in code"));
  QVBoxLayout* root = fixedWidthColumn(*this, kWidth);
  QWidget* const self = root->parentWidget();
  root->addWidget(dialogTitle(windowTitle(), "second-factor-title", self));

  body_ = bodyLine(QString(), "second-factor-body", this);
  root->addWidget(body_);
  code_ = new QLineEdit(this);
  code_->setObjectName(QStringLiteral("second-factor-code"));
  code_->setMaxLength(kCodeLength);
  code_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code_));
  code_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
  root->addWidget(labelledField(QStringLiteral("Sign-in code"), code_, this));
  errorLine_ = errorLine(QStringLiteral("second-factor-error"), this);
  root->addWidget(errorLine_);
  clockHint_ = smallLine(QStringLiteral("If codes never work, check that your phone's date and time are set "
                                        "automatically."),
                         "second-factor-clock-hint", this);
  root->addWidget(clockHint_);
  if (hints_.size() > 1) {
    different_ = dialogTextButton(QStringLiteral("Use a different authenticator"), "second-factor-different", this);
    root->addWidget(different_, 0, Qt::AlignLeft);
    choices_ = new QWidget(this);
    choices_->setObjectName(QStringLiteral("second-factor-choices"));
    auto* list = new QVBoxLayout(choices_);
    list->setContentsMargins(12, 0, 0, 0);
    auto* group = new QButtonGroup(choices_);
    for (qsizetype i = 0; i < hints_.size(); ++i) {
      auto* choice = new QRadioButton(literalText(choiceTitle(hints_[i])), choices_);
      choice->setObjectName(QStringLiteral("second-factor-choice-%1").arg(i));
      group->addButton(choice, static_cast<int>(i));
      list->addWidget(choice);
      choiceButtons_.push_back(choice);
    }
    root->addWidget(choices_);
    connect(different_, &QPushButton::clicked, this, [this] {
      if (busy_) return;
      choicesShown_ = !choicesShown_;
      refresh();
    });
    connect(group, &QButtonGroup::idClicked, this, [this](int index) { choose(index); });
  }
  auto* lost = dialogTextButton(QStringLiteral("Lost your authenticator?"), "second-factor-lost", this);
  root->addWidget(lost, 0, Qt::AlignLeft);
  lostText_ = smallLine(QStringLiteral("Use your second device if you added the code to one."),
                        "second-factor-lost-text", this);
  root->addWidget(lostText_);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  startOver_ = dialogActionButton(QStringLiteral("Start over"), "second-factor-start-over", this);
  close_ = dialogActionButton(QStringLiteral("Close"), "second-factor-close", this, true);
  cancel_ = dialogActionButton(QStringLiteral("Cancel"), "second-factor-cancel", this);
  submitButton_ = dialogActionButton(QString(), "second-factor-submit", this, true);
  for (QPushButton* button : {startOver_, close_, cancel_, submitButton_}) row->addWidget(button);
  root->addLayout(row);

  connect(lost, &QPushButton::clicked, this, [this] {
    lostShown_ = !lostShown_;
    refresh();
  });
  for (QPushButton* button : {startOver_, close_, cancel_}) {
    connect(button, &QPushButton::clicked, this, [this] { reject(); });
  }
  connect(submitButton_, &QPushButton::clicked, this, [this] { send(); });
  connect(code_, &QLineEdit::textChanged, this, [this] { refresh(); });
  // Typing the sixth digit does not send: Return does.
  connect(code_, &QLineEdit::returnPressed, this, [this] { send(); });
  refresh();
  code_->setFocus();
}

void SecondFactorCodeDialog::send() {
  if (busy_ || ended_ || closed_ || code_->text().size() != kCodeLength) return;
  busy_ = true;
  error_.reset();
  refresh();
  QFuture<SecondFactorResult> checked;
  try {
    if (chosen_ < 0 || chosen_ >= hints_.size() || !submit_) throw Error("no authenticator to check the code with");
    checked = submit_(hints_[chosen_].uid, code_->text());
  } catch (...) {
    checked = QtFuture::makeExceptionalFuture<SecondFactorResult>(std::current_exception());
  }
  whenFinished(this, checked, [this](const QFuture<SecondFactorResult>& ended) {
    if (closed_) return;
    // Any failure of the check is a failed answer.
    const bool held = failureOf(ended) == nullptr && holdsValue(ended);
    answered(held ? ended.result() : SecondFactorResult{A::failed, false});
  });
}

void SecondFactorCodeDialog::answered(const SecondFactorResult& result) {
  switch (result.answer) {
    case A::signedIn:
      // Busy until it is gone.
      closed_ = true;
      code_->clear();
      done(QDialog::Accepted);
      return;
    case A::wrongCode:
      ++wrongCodes_;
      busy_ = false;
      error_ = QString::fromUtf8(kWrongCode);
      startOverShown_ = startOverShown_ || result.offerStartOver || wrongCodes_ >= 2;
      code_->clear();
      refresh();
      code_->setFocus();
      return;
    case A::expired: return end(QStringLiteral("That took too long. Sign in again."));
    case A::tooManyAttempts: return end(QStringLiteral("Too many tries. Wait a few minutes, then try again."));
    case A::failed: return end(QString::fromUtf8(kSomethingWentWrongMessage));
  }
}

void SecondFactorCodeDialog::end(const QString& text) {
  busy_ = false;
  ended_ = true;
  error_ = text;
  code_->clear();
  choicesShown_ = false;
  refresh();
  close_->setFocus();
}

void SecondFactorCodeDialog::choose(int index) {
  if (busy_ || index < 0 || index >= hints_.size()) return;
  chosen_ = index;
  choicesShown_ = false;
  refresh();
  code_->setFocus();
}

void SecondFactorCodeDialog::refresh() {
  const SecondFactorHint& hint = hints_.at(chosen_);
  body_->setText(hints_.size() > 1 && !hint.displayName.isEmpty() ? codeDialogBodyNamed(hint.displayName)
                                                                  : QString::fromUtf8(kPlainBody));
  code_->parentWidget()->setVisible(!ended_);
  code_->setEnabled(!busy_);
  errorLine_->setText(error_.value_or(QString()));
  errorLine_->setVisible(error_.has_value());
  clockHint_->setVisible(wrongCodes_ > 2 && !ended_);
  if (different_ != nullptr) {
    different_->setVisible(!ended_);
    different_->setEnabled(!busy_);
    choices_->setVisible(choicesShown_ && !ended_);
    for (std::size_t i = 0; i < choiceButtons_.size(); ++i) {
      choiceButtons_[i]->setChecked(static_cast<int>(i) == chosen_);
    }
  }
  lostText_->setVisible(lostShown_);
  startOver_->setVisible(startOverShown_ && !ended_);
  startOver_->setEnabled(!busy_);
  close_->setVisible(ended_);
  cancel_->setVisible(!ended_);
  cancel_->setEnabled(!busy_);
  submitButton_->setVisible(!ended_);
  setLiteralText(*submitButton_, busy_ ? QStringLiteral("Please wait\u2026") : QStringLiteral("Sign in"));
  submitButton_->setEnabled(!busy_ && code_->text().size() == kCodeLength);
}

void SecondFactorCodeDialog::reject() {
  if (busy_ || closed_) return;
  closed_ = true;
  code_->clear();
  QDialog::reject();
}

SecondFactorPrompt loftdeskSecondFactorPrompt(QPointer<QWidget> window) {
  return [window](const QList<SecondFactorHint>& hints, const SecondFactorSubmit& submit) -> QFuture<void> {
    QWidget* const shown = window.data();
    if (shown == nullptr || !shown->isVisible() || hints.isEmpty()) return QtFuture::makeReadyFuture();
    return openUntilClosed(new SecondFactorCodeDialog(hints, submit, promptParent(shown)));
  };
}

}  // namespace pv
