#include "investments/state/default_link_site.h"

#include "app/state/state_container.h"
#include "investments/link_sites.h"

namespace pv {

QString DefaultLinkSite::initial() const { return QString::fromLatin1(kDefaultLinkSiteId); }

std::optional<QString> DefaultLinkSite::read(const std::optional<QString>& stored) const {
  if (!stored || stored->isEmpty()) return std::nullopt;
  return *stored;
}

const ControllerProvider<DefaultLinkSite> defaultLinkSiteProvider(QStringLiteral("defaultLinkSiteProvider"),
                                                                  [] { return std::make_unique<DefaultLinkSite>(); });

}  // namespace pv
