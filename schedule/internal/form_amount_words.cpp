#include "schedule/internal/form_amount_words.h"

#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/validation.h"

namespace pv {

namespace {

const QString kAmbiguous = QStringLiteral("amount.ambiguous");

QString wordsOf(const ValidationError& error, const AppLocalizations& l10n) {
  if (error.code() != kAmbiguous) return error.message();
  const QMap<QString, QString>& args = error.args();
  return l10n.amountTwoReadingsMessage(args.value(QStringLiteral("typed")),
                                       args.value(QStringLiteral("decimalReading")),
                                       args.value(QStringLiteral("wholeReading")));
}

}  // namespace

std::optional<QString> amountCheckWords(const ValidationResult& result, const AppLocalizations& l10n) {
  const std::optional<ValidationError> first = result.first();
  if (!first) return std::nullopt;
  return wordsOf(*first, l10n);
}

std::optional<QString> amountAmbiguityWords(const QString& text, const NumberMarks& marks,
                                            std::optional<int> places, bool expression,
                                            const AppLocalizations& l10n) {
  if (expression && looksLikeAmountExpression(text)) {
    const ValidationResult result =
        Validate::amount(text, marks, {.expression = true, .maxDecimalPlaces = places});
    for (const ValidationError& error : result.errors()) {
      if (error.code() == kAmbiguous) return wordsOf(error, l10n);
    }
    return std::nullopt;
  }
  const std::optional<AmountAmbiguity> ambiguity = amountAmbiguity(text, marks, places);
  if (!ambiguity) return std::nullopt;
  return l10n.amountTwoReadingsMessage(ambiguity->typed, ambiguity->decimalReading, ambiguity->wholeReading);
}

}  // namespace pv
