#include "core/enums.h"

namespace pv {

namespace {

using TT = TransactionType;
constexpr CodedValue<TT> kTransactionTypes[] = {
    {TT::deposit, 1, "deposit"},
    {TT::withdrawal, 2, "withdrawal"},
    {TT::transfer, 3, "transfer"},
};

using TS = TransactionState;
constexpr CodedValue<TS> kTransactionStates[] = {
    {TS::uncleared, 0, "uncleared"},
    {TS::cleared, 1, "cleared"},
    {TS::reconciled, 2, "reconciled"},
    {TS::imported, 3, "imported"},
};

using AT = AccountType;
constexpr CodedValue<AT> kAccountTypes[] = {
    {AT::checking, 1, "checking"}, {AT::savings, 2, "savings"},       {AT::credit, 3, "credit"},
    {AT::cash, 4, "cash"},         {AT::investment, 5, "investment"},
};

using IT = InvestmentType;
constexpr CodedValue<IT> kInvestmentTypes[] = {
    {IT::other, 0, "other"},
    {IT::stock, 1, "stock"},
    {IT::mutualFund, 2, "mutualFund"},
    {IT::bond, 3, "bond"},
    {IT::indexFund, 4, "indexFund"},
    {IT::commodity, 5, "commodity"},
    {IT::currency, 6, "currency"},
    {IT::realEstate, 7, "realEstate"},
    {IT::trust, 8, "trust"},
    {IT::options, 9, "options"},
    {IT::futures, 10, "futures"},
    {IT::internationalStock, 11, "internationalStock"},
    {IT::internationalBond, 12, "internationalBond"},
};

using ITT = InvestmentTransactionType;
constexpr CodedValue<ITT> kInvestmentTransactionTypes[] = {
    {ITT::buy, 1, "buy"},
    {ITT::sell, 2, "sell"},
    {ITT::dividend, 3, "dividend"},
    {ITT::reinvest, 4, "reinvest"},
    {ITT::add, 5, "add"},
    {ITT::remove, 6, "remove"},
    {ITT::shortTermCapitalGain, 7, "shortTermCapitalGain"},
    {ITT::longTermCapitalGain, 8, "longTermCapitalGain"},
    {ITT::reinvestShortTermCapitalGain, 9, "reinvestShortTermCapitalGain"},
    {ITT::reinvestLongTermCapitalGain, 10, "reinvestLongTermCapitalGain"},
};

using GT = GoalType;
constexpr CodedValue<GT> kGoalTypes[] = {
    {GT::savings, 1, "savings"},
    {GT::debtPayoff, 2, "debtPayoff"},
};

}  // namespace

template <> std::span<const CodedValue<TT>> codedValues() { return kTransactionTypes; }
template <> std::span<const CodedValue<TS>> codedValues() { return kTransactionStates; }

std::string_view shortMark(TransactionState state) {
  switch (state) {
    case TS::uncleared: return "";
    case TS::cleared: return "C";
    case TS::reconciled: return "R";
    case TS::imported: return "I";
  }
  return "";
}
template <> std::span<const CodedValue<AT>> codedValues() { return kAccountTypes; }
template <> std::span<const CodedValue<IT>> codedValues() { return kInvestmentTypes; }
template <> std::span<const CodedValue<ITT>> codedValues() { return kInvestmentTransactionTypes; }
template <> std::span<const CodedValue<GT>> codedValues() { return kGoalTypes; }

template <> TT fromCode(int code) { return fromCodeOr(code, TT::withdrawal); }
template <> TS fromCode(int code) { return fromCodeOr(code, TS::uncleared); }
template <> IT fromCode(int code) { return fromCodeOr(code, IT::other); }
template <> ITT fromCode(int code) { return fromCodeOr(code, ITT::buy); }

}  // namespace pv
