#include "investments/link_sites.h"

#include <QByteArray>
#include <QStringList>

#include <array>

namespace pv {
namespace {

using Rule = LinkSite::Rule;

const std::array<LinkSite, 8>& table() {
  static const std::array<LinkSite, 8> sites{{
      {QStringLiteral("yahoo"), QStringLiteral("Yahoo Finance"), QStringLiteral("finance.yahoo.com"), Rule::yahoo},
      {QStringLiteral("google"), QStringLiteral("Google Finance"), QStringLiteral("www.google.com"), Rule::google},
      {QStringLiteral("bloomberg"), QStringLiteral("Bloomberg"), QStringLiteral("www.bloomberg.com"),
       Rule::bloomberg},
      {QStringLiteral("marketwatch"), QStringLiteral("MarketWatch"), QStringLiteral("www.marketwatch.com"),
       Rule::marketwatch},
      {QStringLiteral("finviz"), QStringLiteral("Finviz"), QStringLiteral("finviz.com"), Rule::finviz},
      {QStringLiteral("tradingview"), QStringLiteral("TradingView"), QStringLiteral("www.tradingview.com"),
       Rule::tradingview},
      {QStringLiteral("stockanalysis"), QStringLiteral("Stock Analysis"), QStringLiteral("stockanalysis.com"),
       Rule::stockanalysis},
      {QStringLiteral("cnbc"), QStringLiteral("CNBC"), QStringLiteral("www.cnbc.com"), Rule::cnbc},
  }};
  return sites;
}

// The fixed segments before the symbol's, the symbol's own segment (or
// query value) as text, and whether a "/" ends the path.
struct AddressParts {
  QStringList fixed;
  QString variable;
  bool trailingSlash = false;
  bool asQuery = false;  // "/quote.ashx?t=" + variable
};

AddressParts partsOf(Rule rule, const QString& symbol, const QString& exchange) {
  const QString upper = exchange.toUpper();
  switch (rule) {
    case Rule::yahoo: return {{QStringLiteral("quote")}, symbol};
    case Rule::google:
      return {{QStringLiteral("finance"), QStringLiteral("quote")},
              exchange.isEmpty() ? symbol : symbol + u':' + upper};
    case Rule::bloomberg: return {{QStringLiteral("quote")}, symbol + u':' + bloombergMarketCode(exchange)};
    case Rule::marketwatch: return {{QStringLiteral("investing"), QStringLiteral("stock")}, symbol.toLower()};
    case Rule::finviz: return {{QStringLiteral("quote.ashx")}, symbol, false, true};
    case Rule::tradingview:
      return {{QStringLiteral("symbols")}, exchange.isEmpty() ? symbol : upper + u'-' + symbol, true};
    case Rule::stockanalysis: return {{QStringLiteral("stocks")}, symbol, true};
    case Rule::cnbc: return {{QStringLiteral("quotes")}, symbol};
  }
  return {};
}

}  // namespace

std::optional<QUrl> LinkSite::address(const QString& symbol, const QString& exchange) const {
  if (symbol.isEmpty()) return std::nullopt;
  const AddressParts parts = partsOf(rule, symbol, exchange);
  QString path = u'/' + parts.fixed.join(u'/');
  // Every character that could end the segment or the path ("/", "?", "#",
  // "\", "%") is escaped; ":" may stand inside a segment.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(parts.variable, QByteArrayLiteral(":")));
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(host, QUrl::StrictMode);
  if (parts.asQuery) {
    url.setPath(path, QUrl::StrictMode);
    url.setQuery(QStringLiteral("t=") + encoded, QUrl::StrictMode);
  } else {
    // A browser resolves "." and ".." segments, which would leave the page.
    if (parts.variable == u"." || parts.variable == u"..") return std::nullopt;
    path += u'/' + encoded;
    if (parts.trailingSlash) path += u'/';
    url.setPath(path, QUrl::StrictMode);
  }
  if (!url.isValid() || url.scheme() != u"https" || url.host() != host || url.hasFragment() ||
      !url.userInfo().isEmpty() || url.port() != -1) {
    return std::nullopt;
  }
  return url;
}

std::span<const LinkSite> linkSites() { return table(); }

const LinkSite* linkSiteById(const QString& id) {
  for (const LinkSite& site : table()) {
    if (site.id == id) return &site;
  }
  return nullptr;
}

const LinkSite& linkSiteOrDefault(const QString& id) {
  if (const LinkSite* site = linkSiteById(id)) return *site;
  return *linkSiteById(QString::fromLatin1(kDefaultLinkSiteId));
}

QString holdingLinkSiteId(const QString& ownLinkSite, const QString& defaultSiteId) {
  return ownLinkSite.isEmpty() ? defaultSiteId : ownLinkSite;
}

QString bloombergMarketCode(const QString& exchange) {
  const QString upper = exchange.toUpper();
  static const std::array<QString, 5> us{QStringLiteral("NASDAQ"), QStringLiteral("NYSE"), QStringLiteral("NYSEARCA"),
                                         QStringLiteral("AMEX"), QStringLiteral("BATS")};
  if (upper.isEmpty()) return QStringLiteral("US");
  for (const QString& code : us) {
    if (upper == code) return QStringLiteral("US");
  }
  return upper;
}

}  // namespace pv
