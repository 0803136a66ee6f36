// The Software Update tab's section: the installed and ready versions, the
// channel, the time of the last check, the check and restart buttons and the
// update diagnostics; in a beta build only a line saying updates are off.
// Rebuilt whenever the update status, the running version or the update
// switch changes; it keeps no state of its own. UI thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

class AppLocalizations;
struct UpdateEngineStatus;

// "never", "just now" (also for a time after `now`), then whole minutes,
// hours or days ago.
[[nodiscard]] QString formatLastChecked(const AppLocalizations& texts, const std::optional<QDateTime>& lastChecked,
                                        const QDateTime& now);
// The check button's label for the status.
[[nodiscard]] QString checkButtonLabel(const UpdateEngineStatus& status);

class LoftdeskUpdateSection final : public QWidget {
 public:
  LoftdeskUpdateSection(StateContainer& container, QWidget* parent = nullptr);

 private:
  void rebuild();

  StateContainer& container_;
  QWidget* body_ = nullptr;
};

// The tab body: the section in the settings tabs' scrolling wrapper.
[[nodiscard]] QWidget* softwareUpdateTab(StateContainer& container, QWidget* parent);

}  // namespace pv
