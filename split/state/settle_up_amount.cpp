#include "split/state/settle_up_amount.h"

#include <optional>

#include "core/amount_parsing.h"
#include "core/world_currencies.h"

namespace pv {

std::variant<Decimal, QString> readSettleUpAmount(const QString& text, const SplitNumberMarks& marks,
                                                  const QString& currency) {
  if (const std::optional<AmountAmbiguity> ambiguity =
          amountAmbiguity(text, marks.marks, minorUnitDigitsOf(currency))) {
    return ambiguity->message();
  }
  const std::optional<Decimal> amount = marks.amount(text.trimmed());
  if (!amount || amount->signum() <= 0) return QStringLiteral("Enter a valid amount");
  return *amount;
}

}  // namespace pv
