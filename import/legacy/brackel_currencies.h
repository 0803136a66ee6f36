// The legacy edition's built-in currency list: its currency ids are the
// positions in this table, 1 to 183, which the exports and the data file
// refer to when they carry no currency records of their own. Constant data;
// safe on any thread.
#pragma once

#include <QtGlobal>
#include <span>
#include <string_view>

namespace pv {

struct BrackelCurrency {
  int id;                 // 1 to 183
  std::string_view code;  // the text in the name's last parentheses
  std::string_view name;  // English, as the legacy edition shows it
};

// The table in id order: entry i holds id i + 1.
[[nodiscard]] std::span<const BrackelCurrency> brackelCurrencies();

// The entry of a legacy currency id, or null outside 1 to 183.
[[nodiscard]] const BrackelCurrency* brackelCurrency(qint64 id);

// Whether the id stands for the same currency in every legacy build: 2 to
// 138 and 140 to 144. The others were renumbered or added late.
[[nodiscard]] bool isStableBrackelCurrencyId(qint64 id);

}  // namespace pv
