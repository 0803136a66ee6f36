// The words of a refused transaction save in the user's language.
#pragma once

#include <QString>

namespace pv {

class AppLocalizations;
struct TransactionSaveRefused;

// The split-total refusal through the catalogue; the other two refusals
// are fixed sentences.
[[nodiscard]] QString wordsIn(const TransactionSaveRefused& refused, const AppLocalizations& catalogue);

}  // namespace pv
