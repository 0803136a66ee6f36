#include "ui/foundation/design/dialog_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace pv {

namespace {

const QString kFollowerName = QStringLiteral("dialogCentring");

// Follows one dialog's shows and the resizes its content makes; a move it
// did not make itself (the user's drag, the dialog's own placement) ends
// the following.
class Centring final : public QObject {
 public:
  explicit Centring(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {
    setObjectName(kFollowerName);
    dialog.installEventFilter(this);
  }

  void place() {
    QWidget* over = dialog_.parentWidget() != nullptr ? dialog_.parentWidget()->window() : QApplication::activeWindow();
    if (over == nullptr || over == &dialog_) return;
    const QRect frame = dialog_.frameGeometry();
    QPoint at = over->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
    if (const QScreen* screen = over->screen()) {
      const QRect room = screen->availableGeometry();
      at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
      at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    }
    placed_ = at;
    if (dialog_.pos() != at) dialog_.move(at);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &dialog_ || !following_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::Show:
        place();
        break;
      case QEvent::Resize:
        // The content's own growth; a size the user drags stays theirs.
        if (dialog_.isVisible() && !event->spontaneous()) place();
        break;
      case QEvent::Move:
        if (dialog_.isVisible() && placed_.has_value() && movedAway(event->spontaneous())) following_ = false;
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // A move from the window system within a frame's width is the desktop
  // settling the frame around the window, not the user's drag.
  [[nodiscard]] bool movedAway(bool fromWindowSystem) const {
    const QPoint off = dialog_.pos() - *placed_;
    if (off.isNull()) return false;
    return !fromWindowSystem || off.manhattanLength() > kFrameSettle;
  }

  static constexpr int kFrameSettle = 48;
  QDialog& dialog_;
  std::optional<QPoint> placed_;
  bool following_ = true;
};

}  // namespace

QWidget* dialogParent(QWidget* over) { return over != nullptr ? over->window() : QApplication::activeWindow(); }

void centreOnWindow(QDialog& dialog) {
  // The follower has no meta-object of its own: found by name and type.
  for (QObject* child : dialog.children()) {
    if (child->objectName() == kFollowerName && dynamic_cast<Centring*>(child) != nullptr) return;
  }
  auto* follower = new Centring(dialog);
  if (dialog.isVisible()) follower->place();
}

DialogPlacement::DialogPlacement(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("dialogPlacement"));
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

bool DialogPlacement::eventFilter(QObject* watched, QEvent* event) {
  // Before the dialog's own show handling: a dialog that places itself
  // there moves it again, which ends the following.
  if (event->type() == QEvent::Show) {
    if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr && dialog->isWindow()) {
      centreOnWindow(*dialog);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace pv
