// The values a managed entity list shows: an entity and a page's own
// action on its row.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pv {

struct ManagedEntity {
  qint64 id = 0;
  QString name;
  std::optional<qint64> portfolioId{};  // none: available in all portfolios
  bool inactive = false;
  friend bool operator==(const ManagedEntity&, const ManagedEntity&) = default;
};

// A text button of the page's own, drawn at the start of a row's buttons.
struct EntityRowAction {
  QString key;   // what the page is told when it is pressed: "payee-details"
  QString text;  // drawn as written; also its tooltip and accessible name
  friend bool operator==(const EntityRowAction&, const EntityRowAction&) = default;
};

}  // namespace pv
