#include "core/enums.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(CodedEnums, StoredCodesAreTheDocumentFormat) {
  EXPECT_EQ(code(TransactionType::transfer), 3);
  EXPECT_EQ(code(TransactionState::imported), 3);
  EXPECT_EQ(code(AccountType::investment), 5);
  EXPECT_EQ(code(InvestmentType::internationalBond), 12);
  EXPECT_EQ(code(InvestmentTransactionType::reinvestLongTermCapitalGain), 10);
  EXPECT_EQ(code(GoalType::debtPayoff), 2);
  EXPECT_EQ(enumName(InvestmentType::mutualFund), "mutualFund");
  for (const auto& v : codedValues<InvestmentTransactionType>()) {
    EXPECT_EQ(fromCode<InvestmentTransactionType>(v.code), v.value);
  }
}

TEST(CodedEnums, UnknownCodesFallBack) {
  EXPECT_EQ(fromCode<TransactionType>(0), TransactionType::withdrawal);
  EXPECT_EQ(fromCode<TransactionType>(4), TransactionType::withdrawal);
  EXPECT_EQ(fromCode<TransactionType>(1), TransactionType::deposit);
  EXPECT_EQ(fromCode<TransactionState>(-1), TransactionState::uncleared);
  EXPECT_EQ(fromCode<TransactionState>(4), TransactionState::uncleared);
  EXPECT_EQ(fromCode<InvestmentType>(13), InvestmentType::other);
  EXPECT_EQ(fromCode<InvestmentTransactionType>(0), InvestmentTransactionType::buy);
  EXPECT_EQ(fromCode<InvestmentTransactionType>(11), InvestmentTransactionType::buy);
  EXPECT_EQ(fromCodeOrNull<AccountType>(0), std::nullopt);
  EXPECT_EQ(fromCodeOrNull<AccountType>(6), std::nullopt);
  EXPECT_EQ(fromCodeOrNull<AccountType>(std::nullopt), std::nullopt);
  EXPECT_EQ(fromCodeOrNull<AccountType>(3), AccountType::credit);
  EXPECT_EQ(fromCodeOrNull<GoalType>(3), std::nullopt);
}

}  // namespace
}  // namespace pv
