// What a control draws of its text, read back through its accessible name:
// Qt derives that from the text the way it paints it, with the mnemonic
// markers taken out and "&&" shown as "&". A text that still carries a
// marker also grabs a keyboard mnemonic, which `grabsMnemonic` tells.
#pragma once

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QString>
#include <QWidget>

namespace pv::testsupport {

inline QString drawnText(QWidget& control) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&control);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// An action (or a submenu's title) as the menu or menu bar holding it draws it.
inline QString drawnText(QWidget& menu, const QAction& action) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&menu);
  if (face == nullptr) return QString();
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child != nullptr && child->object() == &action) return child->text(QAccessible::Name);
  }
  return QString();
}

inline bool grabsMnemonic(const QString& setText) { return !QKeySequence::mnemonic(setText).isEmpty(); }

}  // namespace pv::testsupport
