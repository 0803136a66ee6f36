// The catalogue for code outside any screen (state values, services that
// word notices), kept in step with the application's localisation scope.
// UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppLocalizations;

// The state of liveCatalogueProvider: English until the scope says otherwise.
class LiveCatalogue final : public Controller<std::shared_ptr<const AppLocalizations>> {
 public:
  std::shared_ptr<const AppLocalizations> build(Ref& ref) override;

  // Takes the catalogue only when its locale name differs from the current
  // one's; a catalogue of the same locale notifies nobody.
  void set(std::shared_ptr<const AppLocalizations> catalogue);
};

// Placed by the application root inside its localisation scope (as a child
// of the object holding it). On each rebuild it reads the scope's catalogue
// and, when the locale name changed since the last rebuild, hands it to the
// live catalogue after the current event, never during the rebuild itself;
// nothing is handed over once this object is gone.
class LiveCatalogueSync final : public QObject {
 public:
  LiveCatalogueSync(StateContainer& container, QObject* parent);

  void rebuilt();

 private:
  StateContainer& container_;
  std::optional<QString> lastLocaleName_;
};

}  // namespace pv
