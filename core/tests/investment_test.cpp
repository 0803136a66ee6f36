#include <gtest/gtest.h>

#include <vector>

#include "core/investment_calc.h"
#include "core/investment_performance.h"
#include "core/tests/test_values.h"

namespace pv {
namespace {

using ITT = InvestmentTransactionType;

using testing::dec;

InvestmentEvent event(int day, ITT type, const char* count, const char* price = "0",
                      const char* commission = "0", std::optional<Decimal> paid = std::nullopt) {
  return {QDate(2024, 3, day), type, dec(count), dec(price), dec(commission), std::move(paid)};
}

TEST(FifoHolding, SellsConsumeTheOldestLotsFirst) {
  const std::vector<InvestmentEvent> events{event(1, ITT::buy, "10", "5", "1"),
                                            event(2, ITT::buy, "10", "6"), event(3, ITT::sell, "15", "9")};
  const FifoHolding h = fifoHolding(events);
  EXPECT_EQ(h.shares, dec("5"));
  EXPECT_EQ(h.heldCost, dec("30"));
  EXPECT_EQ(h.paidCost, dec("30"));
}

TEST(FifoHolding, OrdersByDateWithSharesInFirstOnADay) {
  // Given out of order. On the 5th the buy opens its lot before the sell,
  // which takes the 3 older shares and 1 of the new lot.
  const std::vector<InvestmentEvent> events{event(5, ITT::sell, "4"), event(5, ITT::dividend, "0"),
                                            event(5, ITT::buy, "4", "2"), event(1, ITT::buy, "3", "1")};
  const FifoHolding h = fifoHolding(events);
  EXPECT_EQ(h.shares, dec("3"));
  EXPECT_EQ(h.heldCost, dec("6"));
}

TEST(FifoHolding, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<InvestmentEvent> events;
    const char* shares;
    const char* heldCost;
    const char* paidCost;
  };
  const Case cases[] = {
      {"same-day sell takes the day's buy",
       {event(2, ITT::sell, "5"), event(2, ITT::buy, "5", "7")}, "0", "0", "0"},
      {"overselling leaves no short position",
       {event(1, ITT::buy, "10", "2"), event(2, ITT::sell, "20"), event(3, ITT::buy, "1", "4")}, "1", "4", "4"},
      {"an add costs nothing", {event(1, ITT::buy, "2", "3"), event(2, ITT::add, "5", "9", "1")}, "7", "6", "6"},
      {"commission spread over the shares, cut to 10 places",
       {event(1, ITT::buy, "3", "10", "1")}, "3", "30.9999999999", "30.9999999999"},
      {"a lot's paid amount shares out by what remains",
       {event(1, ITT::buy, "4", "10", "1", dec("100")), event(2, ITT::sell, "1")}, "3", "30.75", "75"},
      {"a terminating quotient stays exact",
       {event(1, ITT::buy, "2048", "1", "1")}, "2048", "2049", "2049"},
      {"zero counts and share-free types change nothing",
       {event(1, ITT::buy, "0", "5"), event(1, ITT::dividend, "3", "5"), event(1, ITT::longTermCapitalGain, "3"),
        event(2, ITT::sell, "0")},
       "0", "0", "0"},
      {"a negative sell takes nothing", {event(1, ITT::buy, "2", "1"), event(2, ITT::sell, "-3")}, "2", "2", "2"},
      {"reinvested gains bring shares in",
       {event(1, ITT::reinvest, "1", "2"), event(1, ITT::reinvestShortTermCapitalGain, "1", "3"),
        event(1, ITT::reinvestLongTermCapitalGain, "1", "4"), event(2, ITT::remove, "1")},
       "2", "7", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FifoHolding h = fifoHolding(c.events);
    EXPECT_EQ(h.shares, dec(c.shares));
    EXPECT_EQ(h.heldCost, dec(c.heldCost));
    EXPECT_EQ(h.paidCost, dec(c.paidCost));
  }
}

TEST(FifoHolding, UnitCostOfOneThirdCommission) {
  const std::vector<InvestmentEvent> events{event(1, ITT::buy, "3", "10", "1"), event(2, ITT::sell, "2")};
  EXPECT_EQ(fifoHolding(events).heldCost, dec("10.3333333333"));
}

TEST(InvestmentCashEffect, ByType) {
  struct Case {
    ITT type;
    const char* effect;
  };
  // commission 1, count 3, dividend 20, price 5: gross 15.
  const Case cases[] = {
      {ITT::buy, "-16"},
      {ITT::sell, "14"},
      {ITT::dividend, "19"},
      {ITT::shortTermCapitalGain, "19"},
      {ITT::longTermCapitalGain, "19"},
      {ITT::reinvest, "4"},
      {ITT::reinvestShortTermCapitalGain, "4"},
      {ITT::reinvestLongTermCapitalGain, "4"},
      {ITT::add, "0"},
      {ITT::remove, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(enumName(c.type)));
    EXPECT_EQ(investmentCashEffect(dec("1"), dec("3"), dec("20"), dec("5"), c.type), dec(c.effect));
  }
}

PerformanceEntry entry(ITT type, const char* count, const char* price, const char* commission = "0",
                       const char* dividend = "0") {
  return {type, dec(count), dec(price), dec(commission), dec(dividend)};
}

TEST(InvestmentPerformance, ReinvestedDividendCountsOnceInTheGain) {
  const std::vector<PerformanceEntry> entries{entry(ITT::reinvest, "5", "10", "0", "50")};
  const InvestmentPerformance p = performanceByInvestments(dec("10"), entries);
  EXPECT_EQ(p.dividends, dec("50"));
  EXPECT_EQ(p.reinvested, dec("50"));
  EXPECT_EQ(p.marketValue, dec("50"));
  EXPECT_EQ(p.cost(), dec("0"));
  EXPECT_EQ(p.income(), dec("50"));
  EXPECT_EQ(p.gain(), dec("50"));
  EXPECT_EQ(p.gainPercent(), std::nullopt);
}

TEST(InvestmentPerformance, GainPercentIsCutToTwelvePlaces) {
  const std::vector<PerformanceEntry> entries{entry(ITT::buy, "10", "10", "5")};
  const InvestmentPerformance p = performanceByInvestments(dec("12"), entries);
  EXPECT_EQ(p.cost(), dec("105"));
  EXPECT_EQ(p.gain(), dec("15"));
  EXPECT_EQ(p.gainPercent(), dec("14.285714285714"));
}

TEST(InvestmentPerformance, EveryTypeFeedsItsTotals) {
  const std::vector<PerformanceEntry> entries{
      entry(ITT::buy, "10", "2", "1"),
      entry(ITT::sell, "4", "3", "2"),
      entry(ITT::dividend, "0", "0", "0.5", "7"),
      entry(ITT::reinvest, "1", "3", "0.25", "3"),
      entry(ITT::add, "2", "0", "0.125"),
      entry(ITT::remove, "1", "9", "100"),  // its commission counts nowhere
      entry(ITT::shortTermCapitalGain, "0", "0", "1", "11"),
      entry(ITT::longTermCapitalGain, "0", "0", "1", "13"),
      entry(ITT::reinvestShortTermCapitalGain, "1", "4", "0", "4"),
      entry(ITT::reinvestLongTermCapitalGain, "1", "5", "0", "5"),
  };
  const InvestmentPerformance p = performanceByInvestments(dec("2"), entries);
  InvestmentPerformance expected;
  expected.shares = dec("10");
  expected.bought = dec("20");
  expected.fees = dec("3.875");
  expected.sold = dec("12");
  expected.sellFees = dec("2");
  expected.dividends = dec("10");
  expected.shortTermGains = dec("15");
  expected.longTermGains = dec("18");
  expected.reinvested = dec("12");
  expected.marketValue = dec("20");
  EXPECT_EQ(p, expected);
  EXPECT_EQ(p.income(), dec("53"));
  EXPECT_EQ(p.gain(), dec("53") - dec("23.875") + dec("20") - dec("12"));

  const std::vector<InvestmentPerformance> both{p, p};
  InvestmentPerformance doubled = InvestmentPerformance::total(both);
  EXPECT_EQ(doubled.fees, dec("7.75"));
  EXPECT_EQ(doubled.marketValue, dec("40"));
  EXPECT_EQ(InvestmentPerformance::total({}), InvestmentPerformance());
}

}  // namespace
}  // namespace pv
