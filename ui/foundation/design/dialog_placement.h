// Dialogs belong to the window they are opened over and sit centred on it:
// as they are shown and each time they grow or shrink (a form that fills in
// after a read), until the user moves them. Qt's own placement runs once,
// at the size of the first frame, and some desktops leave an unplaced
// window in the screen's corner. UI thread only.
#pragma once

#include <QObject>

class QDialog;
class QWidget;

namespace pv {

// The window `over` lies in: the parent of every dialog opened over it.
// Without one (the screen that asked has gone), the active window.
[[nodiscard]] QWidget* dialogParent(QWidget* over);

// Keeps `dialog` centred on its parent's window (on the active window when
// it has no parent), inside that window's screen. Once per dialog.
void centreOnWindow(QDialog& dialog);

// Watches the whole application: every dialog window that shows is kept
// centred as above. Installed once, by the application's root, which owns
// it; it stops when its owner goes.
class DialogPlacement final : public QObject {
 public:
  explicit DialogPlacement(QObject* owner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace pv
