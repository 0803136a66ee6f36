// The dialog that explains reminder notifications before the system is asked
// for permission. Object names: the dialog "reminder-disclosure-dialog", its
// title "reminder-disclosure-title", text "reminder-disclosure-text" and the
// buttons "reminder-disclosure-not-now" and "reminder-disclosure-continue"
// (the default). UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>

class QWidget;

namespace pv {

class StateContainer;

class ReminderDisclosureDialog final : public QDialog {
 public:
  explicit ReminderDisclosureDialog(QWidget* parent = nullptr);
};

// Opens the dialog over `context`'s window. Only "Continue" asks the current
// notifier for permission and then makes every screen read the capability
// again; "Not now", Escape or closing the window do nothing. Finishes when
// that is done; `container` must outlive it.
QFuture<void> requestReminderPermissionWithDisclosure(QWidget* context, StateContainer& container);

}  // namespace pv
