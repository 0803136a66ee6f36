// The shell's "Cloud" section: while the sync gate is open, the tabs Sync,
// Documents, Capture and About Cloud; while it is closed, the About content
// alone. Also the app-wide request to verify a device on the Cloud Devices
// page, and the jump there. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QFrame;
class QTabWidget;
class QVBoxLayout;

namespace pv {

// The device the Cloud Devices page should verify next, or none; that page
// takes it and sets it back to none.
extern const SettableProvider<std::optional<QString>> verifyApproverRequestProvider;

// Asks the Cloud Devices page to verify the device: sets the request, then
// selects that section when the navigation lists it.
void openVerifyDeviceOnCloudDevices(StateContainer& container, const QString& deviceId);

struct CloudFeature {
  const char* key;  // of its card: "cloud-feature-" + key
  QString title;
  QString description;
};
// The seven entries of the About tab, in order.
[[nodiscard]] const std::vector<CloudFeature>& cloudFeatures();

class CloudAboutTab final : public QWidget {
 public:
  explicit CloudAboutTab(StateContainer& container, QWidget* parent = nullptr);

 private:
  void rebuild(bool gateOpen);
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
};

class CloudCaptureTab final : public QWidget {
 public:
  explicit CloudCaptureTab(StateContainer& container, QWidget* parent = nullptr);

 private:
  StateContainer& container_;
  StateSubscription watch_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
};

class CloudPage final : public QWidget {
 public:
  // `container` must outlive the page.
  explicit CloudPage(StateContainer& container, QWidget* parent = nullptr);

  // The tab bar, or null while the gate is closed.
  [[nodiscard]] QTabWidget* tabs() const noexcept { return tabs_; }

 private:
  void rebuild(bool gateOpen);

  StateContainer& container_;
  StateSubscription discoveryWatch_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::optional<bool> shownGate_;
};

}  // namespace pv
