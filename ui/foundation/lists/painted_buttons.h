// Buttons that a delegate draws through the style, sized and drawn as the
// tool and push button widgets draw themselves (frames, hover, pressed and
// checked looks), so that a list shows them with no widget per row. UI
// thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;
class QRect;
class QWidget;

namespace pv {

struct PaintedButton {
  enum class Kind {
    tool,      // an auto-raised tool button: text or icon
    flatPush,  // a flat push button
    push,      // a push button
  };
  Kind kind = Kind::tool;
  QString text{};  // drawn as written: an ampersand is no mnemonic
  QIcon icon{};    // a tool button's icon, which then stands alone
  bool checked = false;
  bool hasMenu = false;       // a tool button that opens a menu shows its arrow
  bool autoDefault = false;   // a push button of a dialog, as its widgets are
  std::optional<QColor> textColour{};
};

// The button's size as its widget's size hint, in `surface`'s style and font.
[[nodiscard]] QSize paintedButtonSize(const QWidget& surface, const PaintedButton& button);

// Draws the button into `rect` of `surface` (the view's viewport).
void paintButton(QPainter& painter, const QWidget& surface, const QRect& rect, const PaintedButton& button,
                 bool hovered, bool pressed);

}  // namespace pv
