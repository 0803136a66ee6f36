#include "app/text/schedule_formula_words.h"

#include <gtest/gtest.h>

#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

TEST(ScheduleFormulaWords, TheReasonsAreTheCataloguesWords) {
  struct Case {
    std::optional<AmountExpressionFault> fault;
    std::optional<QString> detail;
    const char* expected;
  };
  const Case cases[] = {
      {AmountExpressionFault::unknownAccount, QStringLiteral("Cash"), "no account is named “Cash”"},
      {AmountExpressionFault::unknownAccount, std::nullopt, "no account is named “”"},
      {AmountExpressionFault::ambiguousAccountName, QStringLiteral("cash"), "two accounts are named “cash”"},
      {AmountExpressionFault::otherCurrency, QStringLiteral("Euro"), "“Euro” is in another currency"},
      {AmountExpressionFault::badDate, QStringLiteral("2024-02-30"), "“2024-02-30” is not a date"},
      {AmountExpressionFault::notCalculable, std::nullopt, "something it needs is missing or wrong"},
      {std::nullopt, QStringLiteral("Cash"), "something it needs is missing or wrong"},
  };
  const AppLocalizationsEn catalogue;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(scheduleFormulaReason(catalogue, c.fault, c.detail), QString::fromUtf8(c.expected));
  }
}

}  // namespace
}  // namespace pv
