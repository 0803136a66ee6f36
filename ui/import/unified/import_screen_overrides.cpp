#include "ui/import/unified/import_screen_overrides.h"

#include <QWidget>

#include <memory>

#include "app/state/state_container.h"
#include "ui/import/unified/unified_import_page.h"

namespace pv {

QFuture<void> UnifiedImportPageOpener::openImportPage(QWidget* over) {
  auto* page = new UnifiedImportPage(container_);
  page->showOver(over == nullptr ? nullptr : over->window());
  return page->closed();
}

std::vector<Override> importScreenOverrides() {
  std::vector<Override> overrides;
  overrides.push_back(Override::of(
      importPageOpenerProvider,
      ComputedProvider<std::shared_ptr<ImportPageOpener>>(
          QStringLiteral("importPageOpener"), [](Ref& ref) -> std::shared_ptr<ImportPageOpener> {
            return std::make_shared<UnifiedImportPageOpener>(ref.container());
          })));
  return overrides;
}

}  // namespace pv
