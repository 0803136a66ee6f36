// The import screens as the welcome screens, the dashboard and the menu
// reach them: an opener of the unified import page, installed at start-up
// beside importOverrides().
#pragma once

#include <QFuture>

#include <vector>

#include "app/state/onboarding_services.h"
#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

// Opens the unified import page over the window of `over`.
class UnifiedImportPageOpener final : public ImportPageOpener {
 public:
  explicit UnifiedImportPageOpener(StateContainer& container) : container_(container) {}
  [[nodiscard]] QFuture<void> openImportPage(QWidget* over) override;

 private:
  StateContainer& container_;
};

[[nodiscard]] std::vector<Override> importScreenOverrides();

}  // namespace pv
