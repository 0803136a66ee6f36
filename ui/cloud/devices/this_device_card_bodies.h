// The bodies of the This device card, one per card state: each builds its
// widgets once and is brought up to date by apply() from the card's values.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/async_value.h"
#include "cloud/sync/live/documents_floor.h"
#include "ui/cloud/devices/this_device_state.h"

class QVBoxLayout;

namespace pv {

class ReportedErrors;
class StateContainer;

// What a body shows, read by the card from its state and fields.
struct ThisDeviceBodyValues {
  QString errorText;
  QString statusErrorText;
  bool registering = false;
  bool checking = false;
  bool settingUpAgain = false;
  bool codesOpen = false;
  std::optional<QString> deviceId;
  // "this computer" with its model and short id, and with the short id only.
  QString labelWithModel;
  QString labelWithId;
  QString badgeName;
  ThisDeviceEscrowView view;
  AsyncValue<QString> words;
  std::optional<DocumentsFloorDisplayState> floor;
};

// What the body's buttons ask of the card.
struct ThisDeviceBodyActions {
  std::function<void()> retryStatus;
  std::function<void()> enroll;
  std::function<void()> checkForApproval;
  std::function<void()> setUpAgain;
  std::function<void(bool)> showCodes;
};

// What a body is built with once.
struct ThisDeviceBodyContext {
  StateContainer& container;
  QString userUid;
  std::shared_ptr<ReportedErrors> reported;
  ThisDeviceBodyActions actions;
};

class ThisDeviceBody : public QWidget {
 public:
  virtual void apply(const ThisDeviceBodyValues& values) = 0;

 protected:
  ThisDeviceBody(ThisDeviceCardState state, QWidget* parent);
  [[nodiscard]] QVBoxLayout* column() const noexcept { return column_; }

 private:
  QVBoxLayout* column_;
};

[[nodiscard]] ThisDeviceBody* buildThisDeviceBody(ThisDeviceCardState state, const ThisDeviceBodyContext& context,
                                                  QWidget* parent);

}  // namespace pv
