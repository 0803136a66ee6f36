#include "app/text/transaction_save_words.h"

#include "database/access/transactions/transaction_save.h"
#include "app/text/app_localizations.h"

namespace pv {

QString wordsIn(const TransactionSaveRefused& refused, const AppLocalizations& catalogue) {
  if (refused.problem == TransactionSaveProblem::splitTotal) {
    return catalogue.registerSaveSplitTotal(refused.totalText, refused.amountText);
  }
  return refused.message();
}

}  // namespace pv
