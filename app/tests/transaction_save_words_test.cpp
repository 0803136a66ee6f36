#include <gtest/gtest.h>

#include "database/access/transactions/transaction_save.h"
#include "app/text/app_localizations_en.h"
#include "app/text/transaction_save_words.h"

namespace pv {
namespace {

TEST(TransactionSaveWords, TheEnglishCatalogueGivesTheRefusalsOwnWords) {
  const AppLocalizationsEn english;
  for (const TransactionSaveRefused& refused :
       {TransactionSaveRefused{TransactionSaveProblem::splitLineAmount},
        TransactionSaveRefused{TransactionSaveProblem::noSplitLines},
        TransactionSaveRefused{TransactionSaveProblem::splitTotal, QStringLiteral("$90.00"), QStringLiteral("$100.00")}}) {
    EXPECT_EQ(wordsIn(refused, english), refused.message()) << textFormOf(refused.problem).toStdString();
  }
  EXPECT_EQ(wordsIn({TransactionSaveProblem::splitTotal, QStringLiteral("$90.00"), QStringLiteral("$100.00")}, english),
            QStringLiteral("Split lines total $90.00 but the amount is $100.00."));
}

}  // namespace
}  // namespace pv
