#include "core/validation.h"

#include "core/amount_parsing.h"
#include "core/internal/amount_reading.h"

namespace pv {

namespace {

ValidationResult notNumber(const AmountRule& rule, QMap<QString, QString> args = {}) {
  return ValidationResult::error(QStringLiteral("amount.notNumber"),
                                 rule.label + QStringLiteral(" must be a valid number."), rule.field, std::move(args));
}

ValidationResult ambiguous(const AmountRule& rule, const AmountAmbiguity& ambiguity) {
  return ValidationResult::error(QStringLiteral("amount.ambiguous"), ambiguity.message(), rule.field, ambiguity.args());
}

ValidationResult tooManyDecimals(const AmountRule& rule, int places) {
  QString message = rule.label;
  if (places == 0) {
    message += QStringLiteral(" takes whole numbers only, with no decimals.");
  } else {
    message += QStringLiteral(" allows at most ") + QString::number(places) + QStringLiteral(" decimal place");
    if (places != 1) message += u's';
    message += u'.';
  }
  return ValidationResult::error(QStringLiteral("amount.tooManyDecimals"), message, rule.field);
}

DecimalRule decimalRuleOf(const AmountRule& rule) {
  return DecimalRule{rule.allowNegative, rule.allowZero, rule.field, rule.label};
}

// Digits after the first "." of a text that parsed (trailing zeros count:
// 12.50 has 2), moved by its exponent: 1.5e3 has none and 5e-15 has 15, where
// counting characters would let 5e-15 into a 2-place field.
qsizetype fractionLength(const QString& sanitized) {
  const qsizetype e = sanitized.indexOf(u'e', 0, Qt::CaseInsensitive);
  const QStringView mantissa = e < 0 ? QStringView(sanitized) : QStringView(sanitized).left(e);
  const qsizetype point = mantissa.indexOf(u'.');
  qsizetype places = point < 0 ? 0 : mantissa.size() - point - 1;
  if (e >= 0) places -= QStringView(sanitized).mid(e + 1).toInt();
  return std::max<qsizetype>(places, 0);
}

ValidationResult expressionAmount(const QString& text, const std::optional<NumberMarks>& marks,
                                  const AmountRule& rule) {
  if (!marks) return notNumber(rule);
  const std::optional<int> readerPlaces =
      rule.ambiguityDecimalPlaces ? rule.ambiguityDecimalPlaces : rule.maxDecimalPlaces;
  const std::optional<int> roundingPlaces = rule.maxDecimalPlaces ? rule.maxDecimalPlaces : rule.ambiguityDecimalPlaces;
  const AmountExpressionResult result =
      evaluateTypedAmount(text, *marks, readerPlaces, roundingPlaces, rule.functions, true);
  if (const auto* value = std::get_if<Decimal>(&result)) return Validate::decimal(*value, decimalRuleOf(rule));
  const auto& fault = std::get<AmountFormulaFault>(result);
  if (fault.fault == AmountExpressionFault::ambiguous && fault.ambiguity) return ambiguous(rule, *fault.ambiguity);
  QMap<QString, QString> args;
  if (fault.fault != AmountExpressionFault::notCalculable) {
    args.insert(QStringLiteral("fault"), amountExpressionFaultName(fault.fault));
  }
  if (fault.text) args.insert(QStringLiteral("text"), *fault.text);
  return notNumber(rule, std::move(args));
}

}  // namespace

QString ValidationError::toString() const {
  const QString tail = code_ + QStringLiteral(": ") + message_;
  return field_ ? *field_ + QStringLiteral(" \u2014 ") + tail : tail;
}

ValidationResult ValidationResult::error(QString code, QString message, std::optional<QString> field,
                                         QMap<QString, QString> args) {
  return ValidationResult({ValidationError(std::move(code), std::move(message), std::move(field), std::move(args))});
}

std::optional<ValidationError> ValidationResult::first() const {
  if (errors_.empty()) return std::nullopt;
  return errors_.front();
}

ValidationResult ValidationResult::merge(const ValidationResult& other) const {
  if (other.isValid()) return *this;
  std::vector<ValidationError> all = errors_;
  all.insert(all.end(), other.errors_.begin(), other.errors_.end());
  return ValidationResult(std::move(all));
}

std::optional<QString> ValidationResult::messageFor(const std::optional<QString>& field) const {
  for (const ValidationError& e : errors_) {
    if (e.field() == field) return e.message();
  }
  return std::nullopt;
}

ValidationResult Validate::amount(const QString& text, const std::optional<NumberMarks>& marks,
                                  const AmountRule& rule) {
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    if (!rule.required) return {};
    return ValidationResult::error(QStringLiteral("amount.required"), rule.label + QStringLiteral(" is required."),
                                   rule.field);
  }
  if (rule.expression && looksLikeAmountExpression(t)) return expressionAmount(t, marks, rule);

  const QString sanitized = sanitizeAmountText(t, marks);
  const std::optional<Decimal> value = Decimal::parse(sanitized);
  if (!value) return notNumber(rule);
  const std::optional<int> ambiguityPlaces =
      rule.ambiguityDecimalPlaces ? rule.ambiguityDecimalPlaces : rule.maxDecimalPlaces;
  if (const std::optional<AmountAmbiguity> ambiguity = amountAmbiguity(t, marks, ambiguityPlaces)) {
    return ambiguous(rule, *ambiguity);
  }
  ValidationResult result = decimal(*value, decimalRuleOf(rule));
  if (rule.maxDecimalPlaces && fractionLength(sanitized) > *rule.maxDecimalPlaces) {
    result = result.merge(tooManyDecimals(rule, *rule.maxDecimalPlaces));
  }
  return result;
}

ValidationResult Validate::decimal(const Decimal& value, const DecimalRule& rule) {
  if (!rule.allowZero && value.isZero()) {
    return ValidationResult::error(QStringLiteral("amount.zero"), rule.label + QStringLiteral(" must not be zero."),
                                   rule.field);
  }
  if (!rule.allowNegative && value.isNegative()) {
    return ValidationResult::error(QStringLiteral("amount.negative"),
                                   rule.label + QStringLiteral(" must not be negative."), rule.field);
  }
  return {};
}

ValidationResult Validate::text(const QString& text, const std::optional<QString>& field, const QString& label,
                                const TextRule& rule) {
  const qsizetype length = text.trimmed().size();
  if (length == 0) {
    if (!rule.required) return {};
    return ValidationResult::error(QStringLiteral("text.required"), label + QStringLiteral(" is required."), field);
  }
  if (length > rule.max) {
    return ValidationResult::error(
        QStringLiteral("text.tooLong"),
        label + QStringLiteral(" must be at most ") + QString::number(rule.max) + QStringLiteral(" characters."),
        field);
  }
  return {};
}

ValidationResult Validate::transfer(std::optional<std::int64_t> destinationAccountId, std::int64_t sourceAccountId) {
  if (!destinationAccountId) {
    return ValidationResult::error(QStringLiteral("transfer.noDestination"),
                                   QStringLiteral("Choose an account to transfer to."), QStringLiteral("dest"));
  }
  if (*destinationAccountId == sourceAccountId) {
    return ValidationResult::error(QStringLiteral("transfer.selfTransfer"),
                                   QStringLiteral("A transfer must go to a different account."),
                                   QStringLiteral("dest"));
  }
  return {};
}

ValidationResult Validate::splitsSumToParent(const Decimal& parent, std::span<const Decimal> splits) {
  Decimal sum;
  for (const Decimal& split : splits) sum += split;
  const Decimal expected = parent.abs();
  if (sum == expected) return {};
  return ValidationResult::error(QStringLiteral("splits.sumMismatch"),
                                 QStringLiteral("Split lines must add up to the transaction amount (") +
                                     expected.toString() + QStringLiteral("), but total ") + sum.toString() + u'.',
                                 std::nullopt);
}

}  // namespace pv
