// How the shared-expense screens read and write amounts: the number marks in
// force, with the application's amount parser when the decimal mark is ","
// (else typed amounts are read leniently, "," as ".", so that 12,5 still
// means twelve and a half). A value of the state graph over
// numberMarksProvider: the screens follow it and rebuild when a mark
// changes. Pure apart from the provider, which is UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "app/state/state_fwd.h"
#include "core/decimal.h"
#include "core/money.h"

namespace pv {

struct SplitNumberMarks {
  using Parser = std::function<std::optional<Decimal>(const QString&)>;

  NumberMarks marks{};
  Parser parser{};  // set only when the decimal mark is ","

  [[nodiscard]] static SplitNumberMarks of(const NumberMarks& marks);

  // The amount of a typed text, or none for an empty or unreadable one.
  [[nodiscard]] std::optional<Decimal> amount(const QString& text) const;
  // The amount as editable text: its shortest exact form with the decimal
  // mark and no group marks (12.5, or 12,5 under a comma).
  [[nodiscard]] QString prefill(const Decimal& amount) const;

  // Only the marks count: a new parser alone rebuilds nothing.
  friend bool operator==(const SplitNumberMarks& a, const SplitNumberMarks& b) { return a.marks == b.marks; }
};

extern const ComputedProvider<SplitNumberMarks> splitNumberMarksProvider;

// The amount with as many fraction digits as the larger of
// `minorUnitDigits` and its own, the decimal mark of `marks`, no group
// marks, a space and the code: 1234.5 in USD is "1234.50 USD", 0.125 is
// "0.125 USD".
[[nodiscard]] QString formatSplitAmount(const Decimal& amount, const QString& currency, const NumberMarks& marks,
                                        int minorUnitDigits = 2);

}  // namespace pv
