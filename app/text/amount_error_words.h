// The words of an amount check's errors in the user's language: the
// catalogue's sentence for a number that reads two ways, each other error's
// own message. Pure; callable from any thread.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class AppLocalizations;
class ValidationError;
class ValidationResult;

// "amount.ambiguous" through the catalogue; any other error's message.
[[nodiscard]] QString amountErrorWords(const ValidationError& error, const AppLocalizations& catalogue);

// The words of the first error of `field` (of any field when none); none
// when the result holds no such error.
[[nodiscard]] std::optional<QString> amountErrorWords(const ValidationResult& result,
                                                      const std::optional<QString>& field,
                                                      const AppLocalizations& catalogue);

}  // namespace pv
