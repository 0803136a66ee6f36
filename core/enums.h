// The closed enumerations the ledger stores as integer codes. The codes are
// part of the document format: a stored code is read back with fromCode or
// fromCodeOrNull, never by position.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pv {

enum class TransactionType { deposit, withdrawal, transfer };
enum class TransactionState { uncleared, cleared, reconciled, imported };
enum class AccountType { checking, savings, credit, cash, investment };
enum class InvestmentType {
  other,
  stock,
  mutualFund,
  bond,
  indexFund,
  commodity,
  currency,
  realEstate,
  trust,
  options,
  futures,
  internationalStock,
  internationalBond,
};
enum class InvestmentTransactionType {
  buy,
  sell,
  dividend,
  reinvest,
  add,
  remove,
  shortTermCapitalGain,
  longTermCapitalGain,
  reinvestShortTermCapitalGain,
  reinvestLongTermCapitalGain,
};
enum class GoalType { savings, debtPayoff };

template <class E>
struct CodedValue {
  E value;
  int code;
  std::string_view name;
};

// The values of a coded enumeration in declared order, with codes and names.
template <class E>
std::span<const CodedValue<E>> codedValues();

template <class E>
[[nodiscard]] int code(E value) {
  for (const auto& v : codedValues<E>()) {
    if (v.value == value) return v.code;
  }
  return 0;  // unreachable for declared values
}

template <class E>
[[nodiscard]] std::string_view enumName(E value) {
  for (const auto& v : codedValues<E>()) {
    if (v.value == value) return v.name;
  }
  return {};
}

// The first value, in declared order, with that code; `fallback` when none.
template <class E>
[[nodiscard]] E fromCodeOr(int code, E fallback) {
  for (const auto& v : codedValues<E>()) {
    if (v.code == code) return v.value;
  }
  return fallback;
}

// The value with that code; an unknown code gives the enumeration's fallback:
// withdrawal, uncleared, other, buy.
template <class E>
[[nodiscard]] E fromCode(int code);

// For AccountType and GoalType: none for an absent or unknown code.
template <class E>
[[nodiscard]] std::optional<E> fromCodeOrNull(std::optional<int> code) {
  if (!code) return std::nullopt;
  for (const auto& v : codedValues<E>()) {
    if (v.code == *code) return v.value;
  }
  return std::nullopt;
}

template <> std::span<const CodedValue<TransactionType>> codedValues();
template <> std::span<const CodedValue<TransactionState>> codedValues();
template <> std::span<const CodedValue<AccountType>> codedValues();
template <> std::span<const CodedValue<InvestmentType>> codedValues();
template <> std::span<const CodedValue<InvestmentTransactionType>> codedValues();
template <> std::span<const CodedValue<GoalType>> codedValues();

// The mark the register's S column shows: empty for uncleared, "C", "R"
// and "I" for cleared, reconciled and imported.
[[nodiscard]] std::string_view shortMark(TransactionState state);

template <> TransactionType fromCode(int code);
template <> TransactionState fromCode(int code);
template <> InvestmentType fromCode(int code);
template <> InvestmentTransactionType fromCode(int code);

}  // namespace pv
