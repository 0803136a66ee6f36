#include "ui/foundation/inputs/amount_messages.h"

#include "core/amount_parsing.h"
#include "core/validation.h"
#include "app/text/app_localizations.h"

namespace pv {

namespace {

const QString kAmbiguous = QStringLiteral("amount.ambiguous");

std::optional<QString> firstOf(const ValidationResult& result, const std::optional<QString>& field,
                               const AppLocalizations& l10n) {
  for (const ValidationError& error : result.errors()) {
    if (!field.has_value() || error.field() == field) return AmountValidationMessages::wordsFor(error, l10n);
  }
  return std::nullopt;
}

}  // namespace

QString AmountValidationMessages::wordsFor(const ValidationError& error, const AppLocalizations& l10n) {
  if (error.code() != kAmbiguous) return error.message();
  const QMap<QString, QString>& args = error.args();
  return l10n.amountTwoReadingsMessage(args.value(QStringLiteral("typed")),
                                       args.value(QStringLiteral("decimalReading")),
                                       args.value(QStringLiteral("wholeReading")));
}

std::optional<QString> AmountValidationMessages::messageIn(const ValidationResult& result, const QObject* context,
                                                           const std::optional<QString>& field) {
  return firstOf(result, field, *l10nOf(context));
}

std::optional<QString> AmountValidationMessages::messageWith(const ValidationResult& result,
                                                             const AppLocalizations& l10n) {
  return firstOf(result, QStringLiteral("amount"), l10n);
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
