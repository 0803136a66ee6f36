#include "app/text/live_catalogue.h"

#include <QTimer>

#include "app/state/state_container.h"
#include "app/text/app_localizations_en.h"
#include "app/state/platform_values.h"

namespace pv {

const ControllerProvider<LiveCatalogue> liveCatalogueProvider(QStringLiteral("liveCatalogueProvider"),
                                                              [] { return std::make_unique<LiveCatalogue>(); });

std::shared_ptr<const AppLocalizations> LiveCatalogue::build(Ref&) {
  return std::make_shared<const AppLocalizationsEn>();
}

void LiveCatalogue::set(std::shared_ptr<const AppLocalizations> catalogue) {
  if (!catalogue || catalogue->localeName() == state()->localeName()) return;
  setState(std::move(catalogue));
}

LiveCatalogueSync::LiveCatalogueSync(StateContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

void LiveCatalogueSync::rebuilt() {
  std::shared_ptr<const AppLocalizations> catalogue = l10nOf(this);
  if (lastLocaleName_ == catalogue->localeName()) return;
  lastLocaleName_ = catalogue->localeName();
  // The timer's context is this object: a sync removed before the event
  // loop runs hands nothing over.
  QTimer::singleShot(0, this, [this, catalogue = std::move(catalogue)] {
    container_.controller(liveCatalogueProvider).set(catalogue);
  });
}

}  // namespace pv
