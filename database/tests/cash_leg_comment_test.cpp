#include "database/schema/cash_leg_comment.h"

#include <gtest/gtest.h>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {
namespace {

using Kind = InvestmentTransactionType;

TEST(CashLegComment, NamesTheKindUnitsAndSymbol) {
  const Decimal ten = Decimal::parse("10").value();
  const struct {
    Kind kind;
    const char* symbol;
    std::optional<QString> expected;
  } cases[] = {
      {Kind::buy, "AAPL", QStringLiteral("Buy 10 AAPL")},
      {Kind::sell, "AAPL", QStringLiteral("Sell 10 AAPL")},
      {Kind::buy, "", QStringLiteral("Buy 10 investment")},
      {Kind::dividend, "VTI", QString::fromUtf8("Dividend — VTI")},
      {Kind::reinvest, "VTI", QString::fromUtf8("Reinvested dividend — VTI")},
      {Kind::shortTermCapitalGain, "VTI", QString::fromUtf8("Short-term capital gain — VTI")},
      {Kind::longTermCapitalGain, "", QString::fromUtf8("Long-term capital gain — investment")},
      {Kind::reinvestShortTermCapitalGain, "VTI", QString::fromUtf8("Reinvested short-term capital gain — VTI")},
      {Kind::reinvestLongTermCapitalGain, "VTI", QString::fromUtf8("Reinvested long-term capital gain — VTI")},
      {Kind::add, "VTI", std::nullopt},
      {Kind::remove, "VTI", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(cashLegComment(c.kind, ten, QString::fromUtf8(c.symbol)), c.expected);
  }
}

TEST(CashLegComment, UnitsAreThePlainDecimalText) {
  EXPECT_EQ(cashLegComment(Kind::sell, Decimal::parse("2.500").value(), QStringLiteral("X")),
            QStringLiteral("Sell 2.5 X"));
}

}  // namespace
}  // namespace pv
