// The shell's "Cloud Devices" section: the computers and phones of the
// signed-in account's sync ring, under the tabs This device, Other devices,
// Approvals and Recovery; signed out, the sign-in banner. UI thread only.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QTabWidget;
class QVBoxLayout;

namespace pv {

// The tab's label with " (" N ")" when N is 1 or more.
[[nodiscard]] QString countedTabLabel(const QString& label, int count);

class DeviceEnrollmentPage final : public QWidget {
 public:
  // `container` must outlive the page.
  explicit DeviceEnrollmentPage(StateContainer& container, QWidget* parent = nullptr);
  // The tab bar, or null while signed out or loading.
  [[nodiscard]] QTabWidget* tabs() const noexcept { return tabs_; }

 private:
  enum class Shown { loading, signedOut, signedIn };
  void follow();
  void present(Shown shown, const std::optional<QString>& uid);
  void recount();

  StateContainer& container_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::optional<Shown> shown_;
  std::optional<QString> shownUid_;
  StateSubscription idWatch_;
  std::vector<StateSubscription> countWatches_;
  std::optional<QString> countedFor_;
};

}  // namespace pv
