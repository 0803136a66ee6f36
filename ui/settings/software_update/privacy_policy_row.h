// The "Privacy policy" row: opens the privacy policy page (a build setting)
// with privacyPolicyOpenerProvider's opener, and shows a failure bar when the
// page could not be opened. Built for the Account tab, which does not show
// it on this platform. UI thread.
#pragma once

#include <QPushButton>

#include "app/state/state_fwd.h"

namespace pv {

// The build's privacy policy address.
[[nodiscard]] QString privacyPolicyAddress();

class PrivacyPolicyRow final : public QPushButton {
 public:
  explicit PrivacyPolicyRow(StateContainer& container, QWidget* parent = nullptr);

 private:
  void open();
  StateContainer& container_;
};

}  // namespace pv
