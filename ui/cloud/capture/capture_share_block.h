// The share block that opens the capture-device card: the owner's account
// id and the partition handoff code with their copy buttons, the documents
// floor line (with the prompt of a forged floor) and the invite QR. Built
// once and brought up to date when the floor or the invite changes. UI
// thread only.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "ui/cloud/capture/capture_card_parts.h"

class QLabel;
class QVBoxLayout;

namespace pv {

// Copies its text as plain text, then tells "Copied." for 4 seconds.
class CaptureCopyButton final : public QToolButton {
 public:
  CaptureCopyButton(QString text, const QString& label, const char* name, QWidget* parent);
  void setCopiedText(QString text);

 private:
  QString text_;
};

// The invite's QR code, 220 px square, with its caption.
class CaptureInviteQrBlock final : public QFrame {
 public:
  static constexpr int kQrSize = 220;
  explicit CaptureInviteQrBlock(const QString& qrText, QWidget* parent = nullptr);
  // Draws the code of `qrText` when it differs from the one shown.
  void setText(const QString& qrText);

 private:
  QLabel* qr_;
  QString text_;
};

// The alarm of a forged documents floor, with the clear action when the
// signer is known.
class ForgedFloorContinuePrompt final : public QFrame {
 public:
  using Clear = std::function<QFuture<void>(const QString& signerDeviceId)>;
  ForgedFloorContinuePrompt(std::optional<QString> signerDeviceId, Clear clear, QWidget* parent = nullptr);
  // Asks, and clears only on a yes.
  void confirm();
  // Another signer's id; whether there is one is fixed when it is made.
  void setSigner(std::optional<QString> signerDeviceId);

 private:
  std::optional<QString> signer_;
  Clear clear_;
};

// The documents floor line for the floor's state: a spinner while it
// loads, the failure, the prompt of a forged floor (with `clear`), or the
// words of the state; a recorded floor with its copy button.
[[nodiscard]] QWidget* documentsFloorLine(const AsyncValue<DocumentsFloorDisplayState>& floor,
                                          const ForgedFloorContinuePrompt::Clear& clear, QWidget* parent);

// Forgets this installation's trust in the signer for the owner, then has
// every floor line of the owner computed again.
[[nodiscard]] QFuture<void> clearStaleFloorSignerAndVerify(StateContainer& container, const QString& ownerUid,
                                                           const QString& signerDeviceId);

// The clear action of a floor line for the owner: a failed clear goes to
// the crash reporter only.
[[nodiscard]] ForgedFloorContinuePrompt::Clear reportingFloorClear(StateContainer& container, const QString& ownerUid);

// The documents floor line in `column`, its child made anew only when the
// kind of the floor's state changes.
class DocumentsFloorSlot {
 public:
  DocumentsFloorSlot(QVBoxLayout* column, QWidget* parent) : slot_(column), parent_(parent) {}
  void apply(const AsyncValue<DocumentsFloorDisplayState>& floor, const ForgedFloorContinuePrompt::Clear& clear);
  void reset() { slot_.reset(); }

 private:
  ShapeSlot slot_;
  QWidget* parent_;
};

// The management card's opening: the owner's account id, the handoff code,
// the documents floor line and the invite QR; brought up to date when the
// floor or the invite changes.
class CaptureShareBlock final : public QWidget {
 public:
  CaptureShareBlock(StateContainer& container, CapturePartitionKey key, QWidget* parent = nullptr);

 private:
  void apply();

  StateContainer& container_;
  CapturePartitionKey key_;
  StateSubscription floorWatch_;
  StateSubscription inviteWatch_;
  std::optional<DocumentsFloorSlot> floor_;
  ForgedFloorContinuePrompt::Clear clear_;
  CaptureInviteQrBlock* qr_;
};

}  // namespace pv
