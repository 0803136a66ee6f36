#include "investments/legacy_quote_sources.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(QuoteProviderForBrackelSource, MapsTheThreeLegacyNamesAndKeepsTheRest) {
  const struct {
    QString source;
    QString provider;
  } cases[] = {
      {u" Yahoo Finance "_s, u"yahoo"_s}, {u"ALPHA VANTAGE"_s, u"alphavantage"_s}, {u"finnhub\t"_s, u"finnhub"_s},
      {u"MyFeed "_s, u"MyFeed "_s},        {u"Yahoo"_s, u"Yahoo"_s},                 {u"yahoo  finance"_s, u"yahoo  finance"_s},
      {QString(), QString()},              {u"twelvedata"_s, u"twelvedata"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteProviderForBrackelSource(c.source), c.provider) << c.source.toStdString();
}

}  // namespace
}  // namespace pv
