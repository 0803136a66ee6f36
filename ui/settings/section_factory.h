// A part of a settings tab that another area of the application provides:
// it makes its widget under `parent`, or nothing (null) while that area is
// not part of the build. UI thread only.
#pragma once

#include <functional>

class QWidget;

namespace pv {

class StateContainer;

using SettingsSectionFactory = std::function<QWidget*(StateContainer& container, QWidget* parent)>;

// A factory that makes nothing.
[[nodiscard]] inline SettingsSectionFactory noSettingsSection() {
  return [](StateContainer&, QWidget*) -> QWidget* { return nullptr; };
}

}  // namespace pv
