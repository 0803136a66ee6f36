// Screens draw their icons, never a symbol character as text that a machine
// without the right font shows as a missing-glyph box.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace pv::testsupport {

// Arrows, technical symbols, geometric shapes, symbols and dingbats, the
// vertical ellipsis, pictographs and the private-use area.
inline bool isSymbolCharacter(char32_t c) {
  return (c >= 0x2190 && c <= 0x21FF) || c == 0x22EE || (c >= 0x2300 && c <= 0x23FF) ||
         (c >= 0x25A0 && c <= 0x27BF) || (c >= 0x27F0 && c <= 0x27FF) || (c >= 0x2900 && c <= 0x297F) ||
         (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0x1F000;
}

// The texts of the labels and buttons in `root` (itself included) that hold
// such a character, with the widget's name.
inline QStringList symbolTexts(const QWidget& root) {
  QList<const QWidget*> widgets{&root};
  for (const QWidget* child : root.findChildren<QWidget*>()) widgets.push_back(child);
  QStringList found;
  for (const QWidget* widget : widgets) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    for (const char32_t c : text.toUcs4()) {
      if (isSymbolCharacter(c)) {
        found << widget->objectName() + QStringLiteral(": ") + text;
        break;
      }
    }
  }
  return found;
}

}  // namespace pv::testsupport
