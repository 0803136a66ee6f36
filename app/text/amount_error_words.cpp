#include "app/text/amount_error_words.h"

#include "app/text/app_localizations.h"
#include "core/validation.h"

namespace pv {

QString amountErrorWords(const ValidationError& error, const AppLocalizations& catalogue) {
  if (error.code() != QLatin1String("amount.ambiguous")) return error.message();
  const QMap<QString, QString>& args = error.args();
  return catalogue.amountTwoReadingsMessage(args.value(QStringLiteral("typed")),
                                            args.value(QStringLiteral("decimalReading")),
                                            args.value(QStringLiteral("wholeReading")));
}

std::optional<QString> amountErrorWords(const ValidationResult& result, const std::optional<QString>& field,
                                        const AppLocalizations& catalogue) {
  for (const ValidationError& error : result.errors()) {
    if (!field.has_value() || error.field() == field) return amountErrorWords(error, catalogue);
  }
  return std::nullopt;
}

}  // namespace pv
