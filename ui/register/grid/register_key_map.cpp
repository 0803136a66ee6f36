#include "ui/register/grid/register_key_map.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pv {

namespace {

template <class F, class... A>
void runKeyCommand(const F& command, A&&... args) {
  if (command) command(std::forward<A>(args)...);
}

bool typingInto(const QWidget* focus) {
  return qobject_cast<const QLineEdit*>(focus) != nullptr || qobject_cast<const QTextEdit*>(focus) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(focus) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

}  // namespace

RegisterKey registerKeyOf(const QKeyEvent& event, int* tag) {
  const Qt::KeyboardModifiers mods =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  const bool plain = mods == Qt::NoModifier;
  const bool primary = mods == Qt::ControlModifier;
  const int key = event.key();
  switch (key) {
    case Qt::Key_Return:
      return plain || mods == Qt::AltModifier ? RegisterKey::edit : RegisterKey::none;
    case Qt::Key_Enter:
      return (plain && keypad) || mods == Qt::AltModifier ? RegisterKey::edit : RegisterKey::none;
    case Qt::Key_Insert:
      if (plain) return RegisterKey::insert;
      if (primary) return RegisterKey::copy;
      return mods == Qt::ShiftModifier ? RegisterKey::paste : RegisterKey::none;
    case Qt::Key_Delete:
      return plain ? RegisterKey::remove : RegisterKey::none;
    case Qt::Key_A:
      return primary ? RegisterKey::selectAll : RegisterKey::none;
    case Qt::Key_C:
      if (primary) return RegisterKey::copy;
      return plain ? RegisterKey::markCleared : RegisterKey::none;
    case Qt::Key_V:
      return primary ? RegisterKey::paste : RegisterKey::none;
    case Qt::Key_D:
      return primary ? RegisterKey::duplicate : RegisterKey::none;
    case Qt::Key_R:
      return plain ? RegisterKey::markReconciled : RegisterKey::none;
    case Qt::Key_U:
      return plain ? RegisterKey::markUncleared : RegisterKey::none;
    case Qt::Key_Menu:
      return plain ? RegisterKey::rowMenu : RegisterKey::none;
    case Qt::Key_F10:
      return mods == Qt::ShiftModifier ? RegisterKey::rowMenu : RegisterKey::none;
    case Qt::Key_0:
      return plain ? RegisterKey::clearTags : RegisterKey::none;
    default:
      break;
  }
  if (key >= Qt::Key_1 && key <= Qt::Key_9 && plain) {
    if (tag != nullptr) *tag = key - Qt::Key_0;
    return RegisterKey::toggleTag;
  }
  return RegisterKey::none;
}

RegisterKeyMap::RegisterKeyMap(QAbstractItemView& view, QWidget& body, QObject* parent)
    : QObject(parent), view_(view), body_(body) {
  view_.installEventFilter(this);
  body_.installEventFilter(this);
}

bool RegisterKeyMap::rowActionsOn() const {
  if (actions_.inlineEditOpen && actions_.inlineEditOpen()) return false;
  return !typingInto(QApplication::focusWidget());
}

bool RegisterKeyMap::takes(RegisterKey key, bool inView) const {
  if (key == RegisterKey::none) return false;
  // Select all is the view's own key; the rest are row actions.
  if (key == RegisterKey::selectAll) return inView;
  return rowActionsOn();
}

bool RegisterKeyMap::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  const bool inView = watched == &view_;
  if (!inView) {
    if (watched != &body_ || type != QEvent::KeyPress) return false;
    // A key the view passed on was already judged there.
    const QWidget* focus = QApplication::focusWidget();
    if (focus == &view_ || view_.isAncestorOf(focus)) return false;
  }
  auto& keyEvent = static_cast<QKeyEvent&>(*event);
  int tag = 0;
  const RegisterKey key = registerKeyOf(keyEvent, &tag);
  if (!takes(key, inView)) return false;
  if (type == QEvent::ShortcutOverride) {
    // Ours: the shell's shortcut for the same keys yields.
    event->accept();
    return true;
  }
  run(key, tag);
  return true;
}

void RegisterKeyMap::run(RegisterKey key, int tag) {
  switch (key) {
    case RegisterKey::none:
      return;
    case RegisterKey::selectAll:
      return runKeyCommand(actions_.selectAll);
    case RegisterKey::edit:
      return runKeyCommand(actions_.edit);
    case RegisterKey::insert:
      return runKeyCommand(actions_.insert);
    case RegisterKey::remove:
      return runKeyCommand(actions_.remove);
    case RegisterKey::copy:
      return runKeyCommand(actions_.copy);
    case RegisterKey::paste:
      return runKeyCommand(actions_.paste);
    case RegisterKey::duplicate:
      return runKeyCommand(actions_.duplicate);
    case RegisterKey::rowMenu:
      return runKeyCommand(actions_.rowMenu);
    case RegisterKey::markCleared:
      return runKeyCommand(actions_.setState, TransactionState::cleared);
    case RegisterKey::markReconciled:
      return runKeyCommand(actions_.setState, TransactionState::reconciled);
    case RegisterKey::markUncleared:
      return runKeyCommand(actions_.setState, TransactionState::uncleared);
    case RegisterKey::toggleTag:
      return runKeyCommand(actions_.toggleTag, tag);
    case RegisterKey::clearTags:
      return runKeyCommand(actions_.clearTags);
  }
}

}  // namespace pv
