#include "ui/foundation/inputs/evaluate_on_leave.h"

#include <QEvent>
#include <QLineEdit>

namespace pv {

EvaluateOnLeave::EvaluateOnLeave(QLineEdit& field, Evaluate evaluate)
    : QObject(&field), field_(field), evaluate_(std::move(evaluate)) {
  field.installEventFilter(this);
}

bool EvaluateOnLeave::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &field_ && event->type() == QEvent::FocusOut && evaluate_) {
    const std::optional<QString> replaced = evaluate_(field_.text());
    if (replaced.has_value() && *replaced != field_.text()) {
      field_.setText(*replaced);
      field_.setCursorPosition(static_cast<int>(replaced->size()));
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace pv
