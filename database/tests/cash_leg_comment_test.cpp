#include "database/schema/cash_leg_comment.h"

#include <gtest/gtest.h>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {
namespace {

using TradeKind = InvestmentTransactionType;

TEST(CashLegComment, NamesTheKindUnitsAndSymbol) {
  const Decimal ten = Decimal::parse("10").value();
  const struct {
    TradeKind kind;
    const char* symbol;
    std::optional<QString> expected;
  } cases[] = {
      {TradeKind::buy, "AAPL", QStringLiteral("Buy 10 AAPL")},
      {TradeKind::sell, "AAPL", QStringLiteral("Sell 10 AAPL")},
      {TradeKind::buy, "", QStringLiteral("Buy 10 investment")},
      {TradeKind::dividend, "VTI", QString::fromUtf8("Dividend — VTI")},
      {TradeKind::reinvest, "VTI", QString::fromUtf8("Reinvested dividend — VTI")},
      {TradeKind::shortTermCapitalGain, "VTI", QString::fromUtf8("Short-term capital gain — VTI")},
      {TradeKind::longTermCapitalGain, "", QString::fromUtf8("Long-term capital gain — investment")},
      {TradeKind::reinvestShortTermCapitalGain, "VTI", QString::fromUtf8("Reinvested short-term capital gain — VTI")},
      {TradeKind::reinvestLongTermCapitalGain, "VTI", QString::fromUtf8("Reinvested long-term capital gain — VTI")},
      {TradeKind::add, "VTI", std::nullopt},
      {TradeKind::remove, "VTI", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(cashLegComment(c.kind, ten, QString::fromUtf8(c.symbol)), c.expected);
  }
}

TEST(CashLegComment, UnitsAreThePlainDecimalText) {
  EXPECT_EQ(cashLegComment(TradeKind::sell, Decimal::parse("2.500").value(), QStringLiteral("X")),
            QStringLiteral("Sell 2.5 X"));
}

}  // namespace
}  // namespace pv
