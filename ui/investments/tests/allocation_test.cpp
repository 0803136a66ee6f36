#include "ui/investments/allocation.h"

#include <gtest/gtest.h>

#include "app/text/app_localizations_en.h"
#include "core/enums.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

HoldingRow row(const char* symbol, InvestmentType type, std::optional<qint64> account, const char* price,
               const char* shares, bool traded = true) {
  HoldingRow r;
  r.symbol = QString::fromLatin1(symbol);
  r.type = type;
  r.accountId = account;
  r.price = *Decimal::parse(std::string_view(price));
  r.change = Decimal();
  r.shares = *Decimal::parse(std::string_view(shares));
  r.hasTransactions = traded;
  return r;
}

std::vector<std::pair<QString, QString>> labelled(const std::vector<AllocationSlice>& slices) {
  std::vector<std::pair<QString, QString>> out;
  for (const AllocationSlice& slice : slices) out.emplace_back(slice.label, slice.value.toString());
  return out;
}

TEST(Allocation, SlicesPerModeLargestFirstSoldOutLeftOut) {
  const std::vector<HoldingRow> rows{
      row("ACME", InvestmentType::stock, 10, "10", "1"),  row("BOND", InvestmentType::bond, 99, "30", "1"),
      row("ACME", InvestmentType::stock, 11, "5", "1"),   row("SOLD", InvestmentType::stock, 10, "100", "0"),
      row("FUND", InvestmentType::mutualFund, 11, "15", "1"),
      row("WATCH", InvestmentType::other, std::nullopt, "1", "0", false),
  };
  const std::map<qint64, QString> accounts{{10, u"Broker"_s}, {11, u"Pension"_s}};
  const AppLocalizationsEn catalogue;
  const AllocationValueOf ownValue = [](const Decimal& total, const HoldingRow&) { return total; };
  using Slices = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(labelled(allocationSlices(AllocationMode::byInvestment, rows, accounts, catalogue, ownValue)),
            (Slices{{u"BOND"_s, u"30"_s}, {u"ACME"_s, u"15"_s}, {u"FUND"_s, u"15"_s}, {u"WATCH"_s, u"0"_s}}))
      << "one symbol, one slice; equal values keep the order first met";
  EXPECT_EQ(labelled(allocationSlices(AllocationMode::byAccount, rows, accounts, catalogue, ownValue)),
            (Slices{{u"Unassigned"_s, u"30"_s}, {u"Pension"_s, u"20"_s}, {u"Broker"_s, u"10"_s}}))
      << "an account not in the list and no account are both unassigned";
  EXPECT_EQ(labelled(allocationSlices(AllocationMode::byType, rows, accounts, catalogue, ownValue)),
            (Slices{{u"Bond"_s, u"30"_s}, {u"Stock"_s, u"15"_s}, {u"Mutual Fund"_s, u"15"_s}, {u"Other"_s, u"0"_s}}));
  // The value function decides what a row adds.
  const AllocationValueOf doubled = [](const Decimal&, const HoldingRow& r) { return r.totalValue() * Decimal(2); };
  EXPECT_EQ(labelled(allocationSlices(AllocationMode::byInvestment, rows, accounts, catalogue, doubled)).front(),
            (std::pair{u"BOND"_s, u"60"_s}));
}

TEST(Allocation, EveryInvestmentTypeHasItsLabel) {
  const AppLocalizationsEn catalogue;
  QStringList labels;
  for (const auto& value : codedValues<InvestmentType>()) labels << investmentTypeLabelIn(catalogue, value.value);
  EXPECT_EQ(labels, (QStringList{u"Other"_s, u"Stock"_s, u"Mutual Fund"_s, u"Bond"_s, u"Index"_s, u"Commodity"_s,
                                 u"Currency"_s, u"Real Estate"_s, u"Trust"_s, u"Options"_s, u"Futures"_s,
                                 u"Intl. Stock"_s, u"Intl. Bond"_s}));
}

}  // namespace
}  // namespace pv
