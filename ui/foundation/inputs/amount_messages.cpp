#include "ui/foundation/inputs/amount_messages.h"

#include "app/text/amount_error_words.h"
#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/validation.h"

namespace pv {

namespace {

const QString kAmbiguous = QStringLiteral("amount.ambiguous");

}  // namespace

QString AmountValidationMessages::wordsFor(const ValidationError& error, const AppLocalizations& l10n) {
  return amountErrorWords(error, l10n);
}

std::optional<QString> AmountValidationMessages::messageIn(const ValidationResult& result, const QObject* context,
                                                           const std::optional<QString>& field) {
  return amountErrorWords(result, field, *l10nOf(context));
}

std::optional<QString> AmountValidationMessages::messageWith(const ValidationResult& result,
                                                             const AppLocalizations& l10n) {
  return amountErrorWords(result, QStringLiteral("amount"), l10n);
}

std::optional<QString> ambiguityMessage(const QObject* context, const QString& text, const NumberMarks& marks,
                                        bool expression, std::optional<int> maxDecimalPlaces) {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(context);
  if (expression && looksLikeAmountExpression(text)) {
    const ValidationResult result = Validate::amount(
        text, marks, {.expression = true, .maxDecimalPlaces = maxDecimalPlaces});
    for (const ValidationError& error : result.errors()) {
      if (error.code() == kAmbiguous) return AmountValidationMessages::wordsFor(error, *l10n);
    }
    return std::nullopt;
  }
  const std::optional<AmountAmbiguity> ambiguity = amountAmbiguity(text, marks, maxDecimalPlaces);
  if (!ambiguity.has_value()) return std::nullopt;
  return l10n->amountTwoReadingsMessage(ambiguity->typed, ambiguity->decimalReading, ambiguity->wholeReading);
}

}  // namespace pv
