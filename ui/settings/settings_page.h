// The screen of the Settings section: a strip of six tabs over their pages.
// Other screens open it on a tab through settingsJumpToTabProvider: a jump
// waiting when the page is made picks the first tab shown, one that comes
// while it is on screen moves the strip, and the page then sets the value
// back to none. Nothing of it is stored. UI thread only.
#pragma once

#include <QWidget>

#include <optional>
#include <span>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QStackedWidget;
class QTabBar;

namespace pv {

// "Appearance", "Currency & Quotes", ...
[[nodiscard]] QString settingsTabLabel(SettingsTab tab);
// The position of `tab` in `shown`, or none.
[[nodiscard]] std::optional<int> settingsTabIndex(std::span<const SettingsTab> shown, SettingsTab tab);

class SettingsPage final : public QWidget {
 public:
  explicit SettingsPage(StateContainer& container, QWidget* parent = nullptr);
  ~SettingsPage() override;

  [[nodiscard]] SettingsTab currentTab() const;
  [[nodiscard]] QTabBar& tabs() const noexcept { return *tabs_; }
  [[nodiscard]] QStackedWidget& pages() const noexcept { return *pages_; }

 private:
  void jumpTo(SettingsTab tab);
  void clearJumpSignal();

  StateContainer& container_;
  std::vector<SettingsTab> shown_;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  StateSubscription jumps_;
};

}  // namespace pv
