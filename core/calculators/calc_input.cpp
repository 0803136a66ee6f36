#include "core/calculators/calc_input.h"

#include <cmath>
#include <limits>

#include "core/amount_parsing.h"
#include "core/money.h"

namespace pv {

std::optional<double> parseCalcNumber(const QString& text, const NumberMarks& marks) {
  if (QStringView(text).trimmed().isEmpty()) return 0.0;
  const auto amount = parseAmount(text, marks);
  if (!amount) return std::nullopt;
  const double value = amount->toDouble();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseCalcInt(const QString& text) {
  QStringView digits = QStringView(text).trimmed();
  if (digits.isEmpty()) return 0;
  bool negative = false;
  if (digits.front() == u'+' || digits.front() == u'-') {
    negative = digits.front() == u'-';
    digits = digits.mid(1);
  }
  if (digits.isEmpty()) return std::nullopt;
  // Accumulated negatively so that the most negative value fits too.
  std::int64_t value = 0;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const std::int64_t digit = c.unicode() - u'0';
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, digit, &value)) {
      return std::nullopt;
    }
  }
  if (negative) return value;
  if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -value;
}

}  // namespace pv
