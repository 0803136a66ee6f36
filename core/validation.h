// Results of input checks and the rules that make them. A result lists its
// errors in the order found, each with a stable dotted code, an English
// message, the form field and optional arguments. Values; safe to share.
#pragma once

#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "core/money.h"

namespace pv {

class AmountFunctionResolver;

class ValidationError {
 public:
  ValidationError(QString code, QString message, std::optional<QString> field = std::nullopt,
                  QMap<QString, QString> args = {})
      : code_(std::move(code)), message_(std::move(message)), field_(std::move(field)), args_(std::move(args)) {}

  [[nodiscard]] const QString& code() const noexcept { return code_; }
  [[nodiscard]] const QString& message() const noexcept { return message_; }
  // None for errors of the whole form.
  [[nodiscard]] const std::optional<QString>& field() const noexcept { return field_; }
  [[nodiscard]] const QMap<QString, QString>& args() const noexcept { return args_; }

  // "amount — amount.required: Amount is required."; without a field the code
  // and the message only.
  [[nodiscard]] QString toString() const;

  // Arguments are not compared.
  friend bool operator==(const ValidationError& a, const ValidationError& b) {
    return a.code_ == b.code_ && a.message_ == b.message_ && a.field_ == b.field_;
  }

 private:
  QString code_;
  QString message_;
  std::optional<QString> field_;
  QMap<QString, QString> args_;
};

class ValidationResult {
 public:
  // The valid result.
  ValidationResult() = default;
  explicit ValidationResult(std::vector<ValidationError> errors) : errors_(std::move(errors)) {}
  // A result of exactly this one error.
  [[nodiscard]] static ValidationResult error(QString code, QString message, std::optional<QString> field,
                                              QMap<QString, QString> args = {});

  [[nodiscard]] const std::vector<ValidationError>& errors() const noexcept { return errors_; }
  [[nodiscard]] bool isValid() const noexcept { return errors_.empty(); }
  [[nodiscard]] std::optional<ValidationError> first() const;
  // This result's errors followed by `other`'s.
  [[nodiscard]] ValidationResult merge(const ValidationResult& other) const;
  // The message of the first error of `field`; none finds the form's errors.
  [[nodiscard]] std::optional<QString> messageFor(const std::optional<QString>& field) const;

 private:
  std::vector<ValidationError> errors_;
};

// The named arguments of Validate::amount, in the order the rule lists them.
struct AmountRule {
  bool allowNegative = true;
  bool allowZero = true;
  std::optional<int> ambiguityDecimalPlaces = std::nullopt;  // the field's places for the two-readings check
  bool expression = false;                    // evaluate texts that look like calculations
  std::optional<QString> field = std::nullopt;
  AmountFunctionResolver* functions = nullptr;  // answers Balance/Interest; may be null
  QString label = QStringLiteral("Amount");
  std::optional<int> maxDecimalPlaces = std::nullopt;
  bool required = true;
};

struct DecimalRule {
  bool allowNegative = true;
  bool allowZero = true;
  std::optional<QString> field = std::nullopt;
  QString label = QStringLiteral("Amount");
};

struct TextRule {
  int max = 200;  // UTF-16 code units of the trimmed text
  bool required = true;
};

// The rules. Each returns a result; none throws on bad input.
class Validate {
 public:
  Validate() = delete;

  // A typed amount (absent text is empty) under the marks, calculations and
  // formulas included when `expression` is set.
  [[nodiscard]] static ValidationResult amount(const QString& text, const std::optional<NumberMarks>& marks,
                                               const AmountRule& rule = {});
  // At most one error: zero, then negative.
  [[nodiscard]] static ValidationResult decimal(const Decimal& value, const DecimalRule& rule = {});
  [[nodiscard]] static ValidationResult text(const QString& text, const std::optional<QString>& field,
                                             const QString& label, const TextRule& rule = {});
  [[nodiscard]] static ValidationResult transfer(std::optional<std::int64_t> destinationAccountId,
                                                 std::int64_t sourceAccountId);
  // Exact: the splits must add up to the parent's absolute value.
  [[nodiscard]] static ValidationResult splitsSumToParent(const Decimal& parent, std::span<const Decimal> splits);
};

}  // namespace pv
