// One sentence for an amount field's validation result, with the
// catalogue's own sentence for a number that reads two ways.
#pragma once

#include <QString>

#include <optional>

class QObject;

namespace pv {

class AppLocalizations;
class ValidationError;
class ValidationResult;
struct NumberMarks;

class AmountValidationMessages {
 public:
  AmountValidationMessages() = delete;

  // The words for the first error of the result, or of `field` when given;
  // none when there is no such error. `context`'s catalogue words them.
  [[nodiscard]] static std::optional<QString> messageIn(const ValidationResult& result, const QObject* context,
                                                        const std::optional<QString>& field = std::nullopt);
  // The words for the first error of the field "amount".
  [[nodiscard]] static std::optional<QString> messageWith(const ValidationResult& result,
                                                          const AppLocalizations& l10n);
  // "amount.ambiguous" in the catalogue's words; any other error's message.
  [[nodiscard]] static QString wordsFor(const ValidationError& error, const AppLocalizations& l10n);
};

// The two-readings sentence for a typed text, or none when it reads one way.
[[nodiscard]] std::optional<QString> ambiguityMessage(const QObject* context, const QString& text,
                                                      const NumberMarks& marks, bool expression = false,
                                                      std::optional<int> maxDecimalPlaces = std::nullopt);

}  // namespace pv
