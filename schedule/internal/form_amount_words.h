// The words of an amount field's check in the catalogue: the first error's
// own message, or the catalogue's two-readings sentence for a number that
// reads two ways. Pure; any thread that may read the catalogue.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class AppLocalizations;
class ValidationResult;
struct NumberMarks;

// The first error of the result; none when it is valid.
[[nodiscard]] std::optional<QString> amountCheckWords(const ValidationResult& result, const AppLocalizations& l10n);

// The two-readings sentence for a text that reads two ways at `places`
// (with `expression`, a calculation reporting an ambiguous number); none
// otherwise.
[[nodiscard]] std::optional<QString> amountAmbiguityWords(const QString& text, const NumberMarks& marks,
                                                          std::optional<int> places, bool expression,
                                                          const AppLocalizations& l10n);

}  // namespace pv
