#include "ui/register/inline/inline_cell_editor.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <utility>

#include "core/future_watch.h"
#include "ui/foundation/inputs/money_input_formatter.h"

namespace pv {

bool focusLeftWithinWindow(Qt::FocusReason reason) {
  // A dialog or menu over the window, or another window, leaves the focus
  // where it was once they go.
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

InlineTextEditor::InlineTextEditor(InlineCellEditorRequest request, bool amount, QWidget* parent)
    : QLineEdit(parent), request_(std::move(request)) {
  setFrame(false);
  setText(request_.initialText);
  selectAll();
  if (amount) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    MoneyInputFormatter().attachTo(*this);
  } else {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  QTimer::singleShot(0, this, [this] {
    if (!closed_ && isVisible()) setFocus(Qt::OtherFocusReason);
  });
}

InlineTextEditor::~InlineTextEditor() = default;

bool InlineTextEditor::event(QEvent* event) {
  // Before QWidget::event, which hands Tab to the focus chain.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        commit(InlineCommit::enter);
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        commit(InlineCommit::tab);
        return true;
      case Qt::Key_Escape:
        cancel();
        return true;
      default:
        break;
    }
  }
  // Escape must reach the editor rather than a shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void InlineTextEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (closed_ || !focusLeftWithinWindow(event->reason())) return;
  if (request_.holdFocus && request_.holdFocus()) {
    QTimer::singleShot(0, this, [this] {
      if (isVisible() && !closed_ && !hasFocus()) setFocus(Qt::OtherFocusReason);
    });
    return;
  }
  commit(InlineCommit::blur);
}

void InlineTextEditor::commit(InlineCommit how) {
  if (closed_ || busy_ || !request_.onCommit) return;
  busy_ = true;
  QFuture<std::optional<QString>> answer = request_.onCommit(text(), how);
  whenFinished(this, answer, [this](const QFuture<std::optional<QString>>& ended) {
    busy_ = false;
    // A failed commit was the host's to show; the editor can commit again.
    if (!holdsValue(ended)) return;
    if (!ended.result().has_value()) closed_ = true;
  });
}

void InlineTextEditor::cancel() {
  if (closed_) return;
  closed_ = true;
  if (request_.onCancel) request_.onCancel();
}

}  // namespace pv
