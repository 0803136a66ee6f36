// The two invitations to protect the open document with a password: the
// offer made when another of the user's devices protects this synchronised
// document (once per document), and the offer at the end of the first run.
// Accepting either shows the enable-encryption dialog. UI thread only; their
// futures finish on the application's thread.
#pragma once

#include <QDialog>
#include <QFuture>

class QWidget;

namespace pv {

class StateContainer;

// "Protect" accepts, "Not now" rejects; Escape counts as "Not now".
class ProtectionOfferDialog final : public QDialog {
 public:
  explicit ProtectionOfferDialog(QWidget* parent = nullptr);
};

// "Set up encryption" accepts, "Maybe later" rejects, and so does
// dismissing it.
class EncryptionOptInDialog final : public QDialog {
 public:
  explicit EncryptionOptInDialog(QWidget* parent = nullptr);
};

// When the offer is due (shouldOfferProtection) and `context` still exists,
// shows it over the window of `context`, records the answer on the document
// whatever it is, and on "Protect" shows the enable-encryption dialog.
// Gives whether the offer was shown, once every dialog it showed has
// closed; fails when the due check or the record fails.
[[nodiscard]] QFuture<bool> maybeOfferProtection(QWidget* context, StateContainer& container);

// When the open document has a file and no key-slot sidecar, shows the
// first-run offer and, when it is accepted, the enable-encryption dialog.
// Nothing is recorded. Finishes once every dialog it showed has closed.
[[nodiscard]] QFuture<void> maybeOfferEncryption(QWidget* context, StateContainer& container);

}  // namespace pv
