#include "core/exchange.h"
#include "core/tests/test_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv {
namespace {

using testing::dec;

FxRate rate(std::int64_t from, std::int64_t to, const char* value) { return {from, to, dec(value), {}, false}; }

TEST(FindRateDetailed, Cases) {
  struct Case {
    const char* name;
    std::vector<FxRate> rates;
    std::int64_t from;
    std::int64_t to;
    const char* rate;
    FxRateSource source;
  };
  const Case cases[] = {
      {"same currency, empty list", {}, 3, 3, "1", FxRateSource::same},
      {"direct", {rate(1, 2, "1.25")}, 1, 2, "1.25", FxRateSource::direct},
      {"inverse, terminating", {rate(2, 1, "4")}, 1, 2, "0.25", FxRateSource::inverse},
      {"inverse, cut to 10 places", {rate(2, 1, "3")}, 1, 2, "0.3333333333", FxRateSource::inverse},
      {"inverse, exact beyond 10 places", {rate(2, 1, "2048")}, 1, 2, "0.00048828125",
       FxRateSource::inverse},
      {"zero direct decides", {rate(1, 2, "0"), rate(2, 1, "4")}, 1, 2, "1", FxRateSource::fallback},
      {"zero opposite", {rate(2, 1, "0")}, 1, 2, "1", FxRateSource::fallback},
      {"the earlier entry wins", {rate(1, 2, "7"), rate(1, 2, "8")}, 1, 2, "7", FxRateSource::direct},
      {"direct before inverse", {rate(2, 1, "4"), rate(1, 2, "5")}, 1, 2, "5", FxRateSource::direct},
      {"no rate", {rate(1, 3, "2")}, 1, 2, "1", FxRateSource::fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findRateDetailed(c.rates, c.from, c.to), (FxLookup{dec(c.rate), c.source}));
  }
}

TEST(FindRateThroughBase, UsesTheBaseOnlyForAFallback) {
  const std::vector<FxRate> rates{rate(1, 9, "2"), rate(9, 2, "3"), rate(5, 6, "10")};
  EXPECT_EQ(findRateThroughBase(rates, 1, 2, 9), (FxLookup{dec("6"), FxRateSource::viaBase}));
  // Inverse legs work too: 2 → 9 is 1/3, 9 → 1 is 1/2.
  EXPECT_EQ(findRateThroughBase(rates, 2, 1, 9),
            (FxLookup{dec("0.3333333333") * dec("0.5"), FxRateSource::viaBase}));
  EXPECT_EQ(findRateThroughBase(rates, 1, 2, 1), (FxLookup{dec("1"), FxRateSource::fallback}));
  EXPECT_EQ(findRateThroughBase(rates, 1, 2, std::nullopt), (FxLookup{dec("1"), FxRateSource::fallback}));
  EXPECT_EQ(findRateThroughBase(rates, 1, 5, 9), (FxLookup{dec("1"), FxRateSource::fallback}));
  EXPECT_EQ(findRateThroughBase(rates, 5, 6, 9), (FxLookup{dec("10"), FxRateSource::direct}));
}

TEST(ConvertDetailed, ReportsTheFallback) {
  EXPECT_EQ(convertDetailed(dec("10"), {}, 1, 2), (FxConversion{dec("10"), true}));
  const std::vector<FxRate> rates{rate(2, 1, "3")};
  EXPECT_EQ(convertDetailed(dec("10"), rates, 1, 2), (FxConversion{dec("3.333333333"), false}));
  EXPECT_EQ(convertDetailed(dec("10"), rates, 2, 2), (FxConversion{dec("10"), false}));
}

TEST(FxRateSource, TextForm) {
  EXPECT_EQ(toString(FxRateSource::same), QStringLiteral("FxRateSource.same"));
  EXPECT_EQ(toString(FxRateSource::viaBase), QStringLiteral("FxRateSource.viaBase"));
  EXPECT_EQ(toString(FxRateSource::fallback), QStringLiteral("FxRateSource.fallback"));
}

}  // namespace
}  // namespace pv
