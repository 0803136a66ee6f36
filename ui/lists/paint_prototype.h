// A widget that is never shown and lends painted rows its look: its size
// hint and style option, drawn through its style (which a style sheet may
// wrap), so that a painted button or frame looks as the widget would. One
// per kind of control and list, never one per row. UI thread only.
#pragma once

#include <QWidget>

namespace pv {

template <class Widget>
class PaintPrototype final : public Widget {
 public:
  explicit PaintPrototype(QWidget* parent) : Widget(parent) {
    this->setAttribute(Qt::WA_TransparentForMouseEvents);
    this->setFocusPolicy(Qt::NoFocus);
    this->hide();
  }
  using Widget::initStyleOption;
};

}  // namespace pv
