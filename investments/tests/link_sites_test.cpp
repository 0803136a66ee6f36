#include "investments/link_sites.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QString addressOf(const char* site, const QString& symbol, const QString& exchange) {
  const LinkSite* found = linkSiteById(QString::fromLatin1(site));
  EXPECT_NE(found, nullptr) << site;
  if (found == nullptr) return {};
  const std::optional<QUrl> url = found->address(symbol, exchange);
  return url ? url->toString(QUrl::FullyEncoded) : u"none"_s;
}

TEST(LinkSites, TheEightSitesInTheirOrder) {
  QStringList ids;
  QStringList labels;
  for (const LinkSite& site : linkSites()) {
    ids << site.id;
    labels << site.label;
  }
  EXPECT_EQ(ids.join(u' '), u"yahoo google bloomberg marketwatch finviz tradingview stockanalysis cnbc"_s);
  EXPECT_EQ(labels.join(u'|'),
            u"Yahoo Finance|Google Finance|Bloomberg|MarketWatch|Finviz|TradingView|Stock Analysis|CNBC"_s);
  EXPECT_EQ(linkSiteById(u"Yahoo"_s), nullptr) << "ids match exactly";
  EXPECT_EQ(linkSiteById(QString()), nullptr);
  EXPECT_EQ(linkSiteOrDefault(u"nowhere"_s).id, u"yahoo"_s);
  EXPECT_EQ(linkSiteOrDefault(u"finviz"_s).id, u"finviz"_s);
  EXPECT_EQ(holdingLinkSiteId(u"finviz"_s, u"cnbc"_s), u"finviz"_s);
  EXPECT_EQ(holdingLinkSiteId(QString(), u"cnbc"_s), u"cnbc"_s);
}

TEST(LinkSites, AddressesFollowEachSitesRule) {
  struct Case {
    const char* site;
    QString symbol;
    QString exchange;
    QString address;
  };
  const Case cases[] = {
      {"yahoo", u"AAPL"_s, u"nasdaq"_s, u"https://finance.yahoo.com/quote/AAPL"_s},
      {"google", u"AAPL"_s, u"nasdaq"_s, u"https://www.google.com/finance/quote/AAPL:NASDAQ"_s},
      {"google", u"BRK.B"_s, QString(), u"https://www.google.com/finance/quote/BRK.B"_s},
      {"bloomberg", u"AAPL"_s, u"nasdaq"_s, u"https://www.bloomberg.com/quote/AAPL:US"_s},
      {"bloomberg", u"VOD"_s, u"lse"_s, u"https://www.bloomberg.com/quote/VOD:LSE"_s},
      {"bloomberg", u"BRK.B"_s, QString(), u"https://www.bloomberg.com/quote/BRK.B:US"_s},
      {"bloomberg", u"SPY"_s, u"NyseArca"_s, u"https://www.bloomberg.com/quote/SPY:US"_s},
      {"marketwatch", u"AAPL"_s, QString(), u"https://www.marketwatch.com/investing/stock/aapl"_s},
      {"finviz", u"AAPL"_s, QString(), u"https://finviz.com/quote.ashx?t=AAPL"_s},
      {"tradingview", u"AAPL"_s, u"nasdaq"_s, u"https://www.tradingview.com/symbols/NASDAQ-AAPL/"_s},
      {"tradingview", u"BRK.B"_s, QString(), u"https://www.tradingview.com/symbols/BRK.B/"_s},
      {"stockanalysis", u"msft"_s, QString(), u"https://stockanalysis.com/stocks/msft/"_s},
      {"cnbc", u"AAPL"_s, QString(), u"https://www.cnbc.com/quotes/AAPL"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site + (u' ' + c.symbol).toStdString());
    EXPECT_EQ(addressOf(c.site, c.symbol, c.exchange), c.address);
  }
}

// A symbol from a sync, an import or a search answer must never change
// where the address leads: it stays one escaped segment (or one query
// value) on the site's own https host.
TEST(LinkSites, HostileSymbolsStayInsideTheirSegment) {
  struct Case {
    const char* site;
    QString symbol;
    QString exchange;
    QString address;
  };
  const Case cases[] = {
      {"yahoo", u"../../evil"_s, QString(), u"https://finance.yahoo.com/quote/..%2F..%2Fevil"_s},
      {"yahoo", u"A?x=1#top"_s, QString(), u"https://finance.yahoo.com/quote/A%3Fx%3D1%23top"_s},
      {"yahoo", u"A\\..\\b"_s, QString(), u"https://finance.yahoo.com/quote/A%5C..%5Cb"_s},
      {"yahoo", u"@evil.example"_s, QString(), u"https://finance.yahoo.com/quote/%40evil.example"_s},
      {"yahoo", u"100% A"_s, QString(), u"https://finance.yahoo.com/quote/100%25%20A"_s},
      {"yahoo", u".."_s, QString(), u"none"_s},
      {"yahoo", u"."_s, QString(), u"none"_s},
      {"yahoo", QString(), QString(), u"none"_s},
      {"stockanalysis", u".."_s, QString(), u"none"_s},
      {"google", u"X"_s, u"/../y?z"_s, u"https://www.google.com/finance/quote/X:%2F..%2FY%3FZ"_s},
      {"tradingview", u"A/B"_s, u"x#"_s, u"https://www.tradingview.com/symbols/X%23-A%2FB/"_s},
      {"bloomberg", u".."_s, QString(), u"https://www.bloomberg.com/quote/..:US"_s},
      {"cnbc", u"//evil.example/x"_s, QString(), u"https://www.cnbc.com/quotes/%2F%2Fevil.example%2Fx"_s},
      {"finviz", u"A&t=B#c"_s, QString(), u"https://finviz.com/quote.ashx?t=A%26t%3DB%23c"_s},
      {"finviz", u"a+b c"_s, QString(), u"https://finviz.com/quote.ashx?t=a%2Bb%20c"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site + (u' ' + c.symbol).toStdString());
    EXPECT_EQ(addressOf(c.site, c.symbol, c.exchange), c.address);
  }
  for (const LinkSite& site : linkSites()) {
    for (const QString& symbol : {u"?../#x"_s, u"https://evil.example/"_s, u"\u00c9\u00e9 /\n"_s}) {
      SCOPED_TRACE((site.id + u' ' + symbol).toStdString());
      const std::optional<QUrl> url = site.address(symbol, u"n/a"_s);
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(url->scheme(), u"https"_s);
      EXPECT_EQ(url->host(), site.host);
      EXPECT_FALSE(url->hasFragment());
      if (site.id == u"finviz") {
        EXPECT_EQ(QUrlQuery(*url).queryItemValue(u"t"_s, QUrl::FullyDecoded), symbol);
      } else {
        EXPECT_FALSE(url->hasQuery());
      }
    }
  }
}

}  // namespace
}  // namespace pv
