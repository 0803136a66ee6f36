// The outside web sites a holding's quote page opens on: a fixed table of
// eight, each building its address from the investment's symbol and
// exchange. Symbols come from other devices, imports and search answers, so
// an address is always made with QUrl: the symbol part is percent-encoded
// as one path segment (or one query value) and the result must be https on
// the site's own host, else there is no address. Pure; any thread.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <span>

namespace pv {

inline constexpr const char* kDefaultLinkSiteId = "yahoo";

struct LinkSite {
  enum class Rule { yahoo, google, bloomberg, marketwatch, finviz, tradingview, stockanalysis, cnbc };

  QString id;
  QString label;
  QString host;  // the site's fixed host; always https
  Rule rule;

  // The quote page of the symbol; none when the symbol is empty or would
  // make a "." or ".." path segment.
  [[nodiscard]] std::optional<QUrl> address(const QString& symbol, const QString& exchange) const;
};

// The eight sites, in the order every list offers them.
[[nodiscard]] std::span<const LinkSite> linkSites();
// The site whose id equals `id` exactly; null for any other text.
[[nodiscard]] const LinkSite* linkSiteById(const QString& id);
// The site with `id`, else the default site (yahoo): for callers that must
// open something.
[[nodiscard]] const LinkSite& linkSiteOrDefault(const QString& id);
// The site id a holding uses: its own when not empty, else the default.
[[nodiscard]] QString holdingLinkSiteId(const QString& ownLinkSite, const QString& defaultSiteId);

// Bloomberg's market code: the exchange in upper case; "US" for the US
// exchanges and for none.
[[nodiscard]] QString bloombergMarketCode(const QString& exchange);

}  // namespace pv
