// The Capture tab's section for the open synced document: nothing while
// signed out or loading, the start card while the document has no capture
// partition, and once it has one the management card (its share block with
// the invite QR, then the capture-device list), the captured receipts and
// the owner's phones. Every step after a wait goes on only while its card is
// shown; a failure's crash report goes out regardless. UI thread only.
#pragma once

#include <QFrame>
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
#include "ui/cloud/capture/capture_share_block.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

// The cards the management view holds, each by what fills it; null: none.
// The capture-device list holds the share block; without it the view shows
// the share block alone.
struct CaptureSectionSeams {
  using Build = std::function<QWidget*(StateContainer& container, const CapturePartitionKey& key, QWidget* parent)>;
  Build buildCapturerList;
  Build buildCapturedReceipts;
  Build buildOwnerDevices;
};
extern const ComputedProvider<CaptureSectionSeams> captureSectionSeamsProvider;

// A card holding the text in the small body style and the error colour.
[[nodiscard]] QWidget* captureErrorCard(const QString& text, QWidget* parent);

class CapturerLifecycleSection final : public QWidget {
 public:
  // `container` must outlive the section.
  CapturerLifecycleSection(StateContainer& container, QString documentUid, QWidget* parent = nullptr);

 protected:
  // The capture values are watched only while the section is shown: hidden
  // (its tab left) it lets them go with its cards, and shown again it reads
  // them anew.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void follow(const std::optional<QString>& ownerUid);
  void showBody(QWidget* next);

  StateContainer& container_;
  QString documentUid_;
  std::optional<QString> ownerUid_;
  bool followed_ = false;
  StateSubscription uidWatch_;
  StateSubscription recordWatch_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
};

class StartCaptureSection final : public QFrame {
 public:
  struct State {
    bool busy = false;
    std::optional<QString> error;
    std::optional<QString> diagnosis;
  };
  StartCaptureSection(StateContainer& container, QString ownerUid, QString documentUid, QWidget* parent = nullptr);

  [[nodiscard]] const State& state() const noexcept { return state_; }
  // The start button's action.
  void start();

 private:
  void change(const std::function<void(State&)>& edit);
  void apply();

  StateContainer& container_;
  QString ownerUid_;
  QString documentUid_;
  State state_;
  QPushButton* button_;
  QLabel* error_;
  QFrame* diagnosis_;
  QLabel* diagnosisText_;
};

}  // namespace pv
