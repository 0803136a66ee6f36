// The confirm dialog the cloud screens ask a yes-or-no question in: an
// optional title line, one body line, Cancel and an accept button. UI
// thread only.
#pragma once

#include <QFuture>
#include <QString>

class QDialog;
class QWidget;

namespace pv {

struct ConfirmDialogShape {
  // The dialog's object name and window title.
  QString name{};
  QString windowTitle{};
  // The title line over the body; none when empty.
  QString title{};
  const char* titleName = "confirm-title";
  // Drawn as rich text when `richBody` (its parts escaped by the caller).
  QString body{};
  const char* bodyName = "confirm-text";
  bool richBody = false;
  QString cancelText = QStringLiteral("Cancel");
  const char* cancelName = "confirm-cancel";
  QString acceptText{};
  const char* acceptName = "confirm-accept";
  // The dialog's width in all.
  int width = 420;
};

// The dialog over `over`'s window, not yet open: Cancel rejects it, the
// accept button accepts it.
[[nodiscard]] QDialog* confirmDialog(QWidget* over, const ConfirmDialogShape& shape);
// Opens the dialog (deleted when it closes); true only when it was
// accepted, false when cancelled, closed or gone with its window.
[[nodiscard]] QFuture<bool> askToConfirm(QWidget* over, const ConfirmDialogShape& shape);

}  // namespace pv
