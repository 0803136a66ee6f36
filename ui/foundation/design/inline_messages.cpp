#include "ui/foundation/design/inline_messages.h"

#include "core/clock.h"

namespace pv {
namespace {

// 8 pixels above the text; wraps instead of widening its dialog.
void shape(QLabel& label, QPalette::ColorRole colour) {
  label.setTextFormat(Qt::PlainText);
  label.setWordWrap(true);
  label.setContentsMargins(0, 8, 0, 0);
  label.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label.setForegroundRole(colour);
  label.hide();
}

void showText(QLabel& label, const QString& message) {
  label.setText(message);
  label.setVisible(!message.isEmpty());
}

}  // namespace

InlineFailure::InlineFailure(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("inlineFailure"));
  shape(*this, QPalette::BrightText);
}

void InlineFailure::setMessage(const QString& message) {
  showText(*this, message);
  // A live region: each new message is announced.
  setAccessibleDescription(message);
}

InlineConfirmation::InlineConfirmation(std::shared_ptr<Clock> clock, QWidget* parent)
    : QLabel(parent), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("inlineConfirmation"));
  shape(*this, QPalette::Link);
}

InlineConfirmation::~InlineConfirmation() = default;

void InlineConfirmation::setMessage(const QString& message) {
  if (message == given_) return;
  given_ = message;
  showText(*this, message);
  timer_.reset();
  if (!message.isEmpty()) {
    timer_ = clock_->startTimer(kShownFor, [this] {
      timer_.reset();
      showText(*this, QString());
    });
  }
}

}  // namespace pv
