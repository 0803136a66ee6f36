#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/state/state_container.h"
#include "app/text/app_localizations_en.h"
#include "app/text/catalogue_register_texts.h"
#include "app/state/platform_values.h"
#include "app/text/live_catalogue.h"
#include "app/text/message_format.h"

namespace pv {
namespace {

struct Rendered {
  const char* key;
  std::function<QString(const AppLocalizations&)> render;
  const char16_t* expected;
};

void expectRenders(const std::vector<Rendered>& cases) {
  const AppLocalizationsEn en;
  for (const Rendered& c : cases) {
    EXPECT_EQ(c.render(en), QString::fromUtf16(c.expected)) << c.key;
  }
}

TEST(MessageCatalogue, ChoosesPluralAndSelectFormsAsWordedForUsers) {
  expectRenders({
      {"banksDeleteUnusedResult", [](const AppLocalizations& l) { return l.banksDeleteUnusedResult(0); },
       u"No unused banks."},
      {"banksDeleteUnusedResult", [](const AppLocalizations& l) { return l.banksDeleteUnusedResult(1); },
       u"Deleted 1 unused bank."},
      {"banksDeleteUnusedResult", [](const AppLocalizations& l) { return l.banksDeleteUnusedResult(2); },
       u"Deleted 2 unused banks."},
      {"accountsCount", [](const AppLocalizations& l) { return l.accountsCount(0); }, u"0 accounts"},
      {"accountsCount", [](const AppLocalizations& l) { return l.accountsCount(1); }, u"1 account"},
      {"settingsRatesUpdated",
       [](const AppLocalizations& l) { return l.settingsRatesUpdated(3, 4, QStringLiteral("2024-05-01"), 0); },
       u"Updated 3 of 4 rate(s) as of 2024-05-01."},
      {"settingsRatesUpdated",
       [](const AppLocalizations& l) { return l.settingsRatesUpdated(3, 4, QStringLiteral("2024-05-01"), 1); },
       u"Updated 3 of 4 rate(s) as of 2024-05-01. Kept 1 rate you entered by hand."},
      {"scheduleEnterQuestion",
       [](const AppLocalizations& l) { return l.scheduleEnterQuestion(QStringLiteral("amount")); },
       u"You changed the amount. Use it for the rest of this schedule?"},
      {"scheduleEnterQuestion",
       [](const AppLocalizations& l) { return l.scheduleEnterQuestion(QStringLiteral("account")); },
       u"You changed the account. Use it for the rest of this schedule?"},
      {"scheduleEnterQuestion",
       [](const AppLocalizations& l) { return l.scheduleEnterQuestion(QStringLiteral("both")); },
       u"You changed the amount and the account. Use them for the rest of this schedule?"},
      {"goalsProgressLine",
       [](const AppLocalizations& l) {
         return l.goalsProgressLine(40, QStringLiteral("missed"), QStringLiteral("yes"), QStringLiteral("Mar 1, 2026"));
       },
       u"40% · Behind schedule · by Mar 1, 2026"},
      {"goalsProgressLine",
       [](const AppLocalizations& l) {
         return l.goalsProgressLine(40, QStringLiteral("paused"), QStringLiteral("no"), QStringLiteral("Mar 1, 2026"));
       },
       u"40%"},
      {"registerSelectionAskState", [](const AppLocalizations& l) { return l.registerSelectionAskState(5, 1); },
       u"1 of the 5 selected transactions is marked as Reconciled, and modifications are not recommended. Change anyway?"},
      {"shellWelcomeTransactions", [](const AppLocalizations& l) { return l.shellWelcomeTransactions(12345); },
       u"12345 transactions"},
      {"commonAgoDays", [](const AppLocalizations& l) { return l.commonAgoDays(-2); }, u"-2d ago"},
      {"registerSelectionStatus",
       [](const AppLocalizations& l) { return l.registerSelectionStatus(2, QStringLiteral("9.50")); },
       u"2 selected   ·   sum 9.50"},
      {"settingsRatesCurrencyTitle",
       [](const AppLocalizations& l) {
         return l.settingsRatesCurrencyTitle(QStringLiteral("XAU"), QStringLiteral("Gold"), QStringLiteral("yes"));
       },
       u"XAU — Gold  ·  Custom"},
      {"shellSearchNoResults", [](const AppLocalizations& l) { return l.shellSearchNoResults(QString()); },
       u"No results for \"\""},
      {"accountsLoadFailed",
       [](const AppLocalizations& l) { return l.accountsLoadFailed(QStringLiteral("disk {full}")); },
       u"Could not load accounts:\ndisk {full}"},
  });
}

TEST(MessageCatalogue, NestsSelectsInsidePluralsAndPluralsInsideSelects) {
  const AppLocalizationsEn en;
  const auto misimported = [&](int posted, const char* atLeast) {
    return en.doctorScheduleMisimported(QStringLiteral("Rent"), QStringLiteral("a payment"), QStringLiteral("monthly"),
                                        QStringLiteral("a transfer"), QStringLiteral("weekly"), QStringLiteral("yes"),
                                        QStringLiteral("Savings"), QStringLiteral("yes"), 2,
                                        QString::fromLatin1(atLeast), posted);
  };
  EXPECT_TRUE(
      misimported(0, "yes").contains(u"Since the import it has posted no transactions that Loftdesk can find."));
  EXPECT_TRUE(misimported(0, "no").contains(u"Since the import it has posted no transactions."));
  EXPECT_TRUE(misimported(3, "yes").contains(u"Since the import it has posted at least 3 transactions."));
  EXPECT_TRUE(misimported(1, "no").contains(u"Since the import it has posted 1 transaction."));
  EXPECT_TRUE(
      misimported(3, "yes").contains(u"has it as a transfer to Savings that repeats weekly, with 2 payments left."));

  EXPECT_EQ(en.doctorScheduleMisimportedOther(QStringLiteral("Rent"), QStringLiteral("count"),
                                              QStringLiteral("Savings"), 1, QStringLiteral("no"), 2),
            QStringLiteral("“Rent” was imported by Loftdesk 1.0.0 or 1.0.1 without its 1 payment left, as your Brackel "
                           "file has it. Since the import it has posted 2 transactions. Nothing was changed: open the "
                           "scheduled transaction to correct it."));
}

// Every message of the catalogue, rendered with sample arguments: each
// integer 1, then 3, then 0 where a form for 0 exists; selects take their
// first key, then an unknown one.
TEST(MessageCatalogue, RendersEveryMessage) {
  expectRenders(
      {
          {"commonAgoDays", [](const AppLocalizations& l) { return l.commonAgoDays(1); }, u"1d ago"},
          {"commonAgoDays", [](const AppLocalizations& l) { return l.commonAgoDays(3); }, u"3d ago"},
          {"commonAgoHours", [](const AppLocalizations& l) { return l.commonAgoHours(1); }, u"1h ago"},
          {"commonAgoHours", [](const AppLocalizations& l) { return l.commonAgoHours(3); }, u"3h ago"},
          {"commonAgoMinutes", [](const AppLocalizations& l) { return l.commonAgoMinutes(1); }, u"1m ago"},
          {"commonAgoMinutes", [](const AppLocalizations& l) { return l.commonAgoMinutes(3); }, u"3m ago"},
          {"commonAgoMonths", [](const AppLocalizations& l) { return l.commonAgoMonths(1); }, u"1mo ago"},
          {"commonAgoMonths", [](const AppLocalizations& l) { return l.commonAgoMonths(3); }, u"3mo ago"},
          {"commonAgoWeeks", [](const AppLocalizations& l) { return l.commonAgoWeeks(1); }, u"1w ago"},
          {"commonAgoWeeks", [](const AppLocalizations& l) { return l.commonAgoWeeks(3); }, u"3w ago"},
          {"commonAgoYears", [](const AppLocalizations& l) { return l.commonAgoYears(1); }, u"1y ago"},
          {"commonAgoYears", [](const AppLocalizations& l) { return l.commonAgoYears(3); }, u"3y ago"},
          {"shellBackupLabel", [](const AppLocalizations& l) { return l.shellBackupLabel(QStringLiteral("<when>")); },
           u"Backup <when>"},
          {"shellDetachDuplicateBody",
           [](const AppLocalizations& l) { return l.shellDetachDuplicateBody(QStringLiteral("<path>")); },
           u"This document is also open as a separate local file (<path>) — both will share the same synced data unless you detach this one."},
          {"shellHideReconciledOff",
           [](const AppLocalizations& l) { return l.shellHideReconciledOff(QStringLiteral("<account>")); },
           u"Hide reconciled turned off for <account>, so the chosen transaction shows."},
          {"shellPortfolioLabel",
           [](const AppLocalizations& l) { return l.shellPortfolioLabel(QStringLiteral("<name>")); },
           u"Portfolio: <name>"},
          {"shellSavedCopy", [](const AppLocalizations& l) { return l.shellSavedCopy(QStringLiteral("<path>")); },
           u"Saved a copy to <path>"},
          {"shellScheduledPosted", [](const AppLocalizations& l) { return l.shellScheduledPosted(1); },
           u"1 scheduled transaction posted automatically."},
          {"shellScheduledPosted", [](const AppLocalizations& l) { return l.shellScheduledPosted(3); },
           u"3 scheduled transactions posted automatically."},
          {"shellSearchMore", [](const AppLocalizations& l) { return l.shellSearchMore(1); },
           u"+1 more result — keep typing to narrow it down"},
          {"shellSearchMore", [](const AppLocalizations& l) { return l.shellSearchMore(3); },
           u"+3 more results — keep typing to narrow it down"},
          {"shellSearchNoResults",
           [](const AppLocalizations& l) { return l.shellSearchNoResults(QStringLiteral("<query>")); },
           u"No results for \"<query>\""},
          {"shellUpdateReady",
           [](const AppLocalizations& l) { return l.shellUpdateReady(QStringLiteral("<version>")); },
           u"Pennyvane Loftdesk <version> is ready. It installs when you quit."},
          {"shellWelcomeTransactions", [](const AppLocalizations& l) { return l.shellWelcomeTransactions(1); },
           u"1 transaction"},
          {"shellWelcomeTransactions", [](const AppLocalizations& l) { return l.shellWelcomeTransactions(3); },
           u"3 transactions"},
          {"aboutSubtitleVersion",
           [](const AppLocalizations& l) { return l.aboutSubtitleVersion(QStringLiteral("<version>")); },
           u"v<version> — local-first personal finance"},
          {"aboutSubtitleVersionBeta",
           [](const AppLocalizations& l) { return l.aboutSubtitleVersionBeta(QStringLiteral("<version>")); },
           u"v<version> — local-first preview"},
          {"aboutUpdateReadyTooltip",
           [](const AppLocalizations& l) { return l.aboutUpdateReadyTooltip(QStringLiteral("<version>")); },
           u"Update ready: <version>"},
          {"onboardingSampleLoadFailed",
           [](const AppLocalizations& l) { return l.onboardingSampleLoadFailed(QStringLiteral("<error>")); },
           u"Could not load sample. <error>"},
          {"onboardingTourStepTitle",
           [](const AppLocalizations& l) { return l.onboardingTourStepTitle(1, 1, QStringLiteral("<title>")); },
           u"1 of 1 — <title>"},
          {"onboardingTourStepTitle",
           [](const AppLocalizations& l) { return l.onboardingTourStepTitle(3, 3, QStringLiteral("<title>")); },
           u"3 of 3 — <title>"},
          {"accountsAvailableLine",
           [](const AppLocalizations& l) { return l.accountsAvailableLine(QStringLiteral("<amount>")); },
           u"available <amount>"},
          {"accountsCashLine", [](const AppLocalizations& l) { return l.accountsCashLine(QStringLiteral("<amount>")); },
           u"cash <amount>"},
          {"accountsCollapseSection",
           [](const AppLocalizations& l) { return l.accountsCollapseSection(QStringLiteral("<section>")); },
           u"Collapse <section>"},
          {"accountsCount", [](const AppLocalizations& l) { return l.accountsCount(1); }, u"1 account"},
          {"accountsCount", [](const AppLocalizations& l) { return l.accountsCount(3); }, u"3 accounts"},
          {"accountsCurrencyChangeBody",
           [](const AppLocalizations& l) {
             return l.accountsCurrencyChangeBody(QStringLiteral("<account>"), QStringLiteral("<newCurrency>"),
                                                 QStringLiteral("<oldCurrency>"), 1, QStringLiteral("<newCode>"));
           },
           u"“<account>” will show its amounts in <newCurrency> instead of <oldCurrency>. The amounts are not converted: each one keeps its number, and only its currency changes. 1 amount has more decimals than <newCode> uses and will show rounded."},
          {"accountsCurrencyChangeBody",
           [](const AppLocalizations& l) {
             return l.accountsCurrencyChangeBody(QStringLiteral("<account>"), QStringLiteral("<newCurrency>"),
                                                 QStringLiteral("<oldCurrency>"), 3, QStringLiteral("<newCode>"));
           },
           u"“<account>” will show its amounts in <newCurrency> instead of <oldCurrency>. The amounts are not converted: each one keeps its number, and only its currency changes. 3 amounts have more decimals than <newCode> uses and will show rounded."},
          {"accountsCurrencyChangeBody",
           [](const AppLocalizations& l) {
             return l.accountsCurrencyChangeBody(QStringLiteral("<account>"), QStringLiteral("<newCurrency>"),
                                                 QStringLiteral("<oldCurrency>"), 0, QStringLiteral("<newCode>"));
           },
           u"“<account>” will show its amounts in <newCurrency> instead of <oldCurrency>. The amounts are not converted: each one keeps its number, and only its currency changes."},
          {"accountsDeleteGroupQuestion",
           [](const AppLocalizations& l) {
             return l.accountsDeleteGroupQuestion(QStringLiteral("<group>"), QStringLiteral("<fallbackGroup>"));
           },
           u"Delete the group \"<group>\"? Its accounts move to <fallbackGroup>."},
          {"accountsExpandSection",
           [](const AppLocalizations& l) { return l.accountsExpandSection(QStringLiteral("<section>")); },
           u"Expand <section>"},
          {"accountsExportFailed",
           [](const AppLocalizations& l) { return l.accountsExportFailed(QStringLiteral("<error>")); },
           u"Export failed: <error>"},
          {"accountsFormNameExists",
           [](const AppLocalizations& l) { return l.accountsFormNameExists(QStringLiteral("<name>")); },
           u"An account named \"<name>\" already exists."},
          {"accountsGroupByPill",
           [](const AppLocalizations& l) { return l.accountsGroupByPill(QStringLiteral("<field>")); },
           u"Group by: <field>"},
          {"accountsIncompleteRate",
           [](const AppLocalizations& l) { return l.accountsIncompleteRate(QStringLiteral("<currencies>")); },
           u"incomplete: no exchange rate for <currencies>"},
          {"accountsLoadFailed",
           [](const AppLocalizations& l) { return l.accountsLoadFailed(QStringLiteral("<error>")); },
           u"Could not load accounts:\n<error>"},
          {"accountsMovedToTrash",
           [](const AppLocalizations& l) { return l.accountsMovedToTrash(QStringLiteral("<name>")); },
           u"<name> moved to trash"},
          {"accountsNoMatch", [](const AppLocalizations& l) { return l.accountsNoMatch(QStringLiteral("<query>")); },
           u"No accounts match \"<query>\"."},
          {"accountsOpenLoginFailed",
           [](const AppLocalizations& l) { return l.accountsOpenLoginFailed(QStringLiteral("<target>")); },
           u"Could not open <target>"},
          {"accountsRenameFormulas",
           [](const AppLocalizations& l) {
             return l.accountsRenameFormulas(1, QStringLiteral("<old>"), QStringLiteral("<new>"));
           },
           u"1 scheduled transaction uses “<old>” in a formula. It now says “<new>”."},
          {"accountsRenameFormulas",
           [](const AppLocalizations& l) {
             return l.accountsRenameFormulas(3, QStringLiteral("<old>"), QStringLiteral("<new>"));
           },
           u"3 scheduled transactions use “<old>” in a formula. They now say “<new>”."},
          {"accountsRenameFormulasQuote",
           [](const AppLocalizations& l) { return l.accountsRenameFormulasQuote(1, QStringLiteral("<name>")); },
           u"1 scheduled transaction uses “<name>” in a formula. A name with a double quote can't be written into a formula, so it is held until you rename the account without one."},
          {"accountsRenameFormulasQuote",
           [](const AppLocalizations& l) { return l.accountsRenameFormulasQuote(3, QStringLiteral("<name>")); },
           u"3 scheduled transactions use “<name>” in a formula. A name with a double quote can't be written into a formula, so they are held until you rename the account without one."},
          {"accountsSaveFailed",
           [](const AppLocalizations& l) { return l.accountsSaveFailed(QStringLiteral("<error>")); },
           u"Could not save this account: <error>"},
          {"accountsSortByPill",
           [](const AppLocalizations& l) { return l.accountsSortByPill(QStringLiteral("<field>")); },
           u"Sort by: <field>"},
          {"banksCount", [](const AppLocalizations& l) { return l.banksCount(1); }, u"1 bank"},
          {"banksCount", [](const AppLocalizations& l) { return l.banksCount(3); }, u"3 banks"},
          {"banksDeleteUnusedQuestion", [](const AppLocalizations& l) { return l.banksDeleteUnusedQuestion(1); },
           u"Delete the 1 bank that no account uses?"},
          {"banksDeleteUnusedQuestion", [](const AppLocalizations& l) { return l.banksDeleteUnusedQuestion(3); },
           u"Delete the 3 banks that no account uses?"},
          {"banksDeleteUnusedResult", [](const AppLocalizations& l) { return l.banksDeleteUnusedResult(1); },
           u"Deleted 1 unused bank."},
          {"banksDeleteUnusedResult", [](const AppLocalizations& l) { return l.banksDeleteUnusedResult(3); },
           u"Deleted 3 unused banks."},
          {"banksDeleteUnusedResult", [](const AppLocalizations& l) { return l.banksDeleteUnusedResult(0); },
           u"No unused banks."},
          {"banksDetailBankNumber",
           [](const AppLocalizations& l) { return l.banksDetailBankNumber(QStringLiteral("<number>")); },
           u"Bank number <number>"},
          {"banksDetailSwift", [](const AppLocalizations& l) { return l.banksDetailSwift(QStringLiteral("<code>")); },
           u"SWIFT <code>"},
          {"banksDetailTransferCode",
           [](const AppLocalizations& l) { return l.banksDetailTransferCode(QStringLiteral("<code>")); },
           u"Transfer code <code>"},
          {"banksInUseRefusal",
           [](const AppLocalizations& l) { return l.banksInUseRefusal(QStringLiteral("<account>")); },
           u"This bank is used by <account>, so it can't be deleted."},
          {"banksInUseRefusalMore",
           [](const AppLocalizations& l) { return l.banksInUseRefusalMore(QStringLiteral("<account>"), 1); },
           u"This bank is used by <account> and 1 more, so it can't be deleted."},
          {"banksInUseRefusalMore",
           [](const AppLocalizations& l) { return l.banksInUseRefusalMore(QStringLiteral("<account>"), 3); },
           u"This bank is used by <account> and 3 more, so it can't be deleted."},
          {"banksLoadFailed", [](const AppLocalizations& l) { return l.banksLoadFailed(QStringLiteral("<error>")); },
           u"Could not load banks:\n<error>"},
          {"payeesCount", [](const AppLocalizations& l) { return l.payeesCount(1); }, u"1 payee"},
          {"payeesCount", [](const AppLocalizations& l) { return l.payeesCount(3); }, u"3 payees"},
          {"payeesDefaultCategoryLine",
           [](const AppLocalizations& l) { return l.payeesDefaultCategoryLine(QStringLiteral("<category>")); },
           u"Default category: <category>"},
          {"payeesDefaultCategoryTitle",
           [](const AppLocalizations& l) { return l.payeesDefaultCategoryTitle(QStringLiteral("<payee>")); },
           u"Default category for \"<payee>\""},
          {"payeesDeleteUnusedQuestion", [](const AppLocalizations& l) { return l.payeesDeleteUnusedQuestion(1); },
           u"Delete the 1 payee that no transaction or bill uses? It goes to the trash."},
          {"payeesDeleteUnusedQuestion", [](const AppLocalizations& l) { return l.payeesDeleteUnusedQuestion(3); },
           u"Delete the 3 payees that no transaction or bill uses? They go to the trash."},
          {"payeesDeleteUnusedResult", [](const AppLocalizations& l) { return l.payeesDeleteUnusedResult(1); },
           u"1 unused payee moved to trash."},
          {"payeesDeleteUnusedResult", [](const AppLocalizations& l) { return l.payeesDeleteUnusedResult(3); },
           u"3 unused payees moved to trash."},
          {"payeesDeleteUnusedResult", [](const AppLocalizations& l) { return l.payeesDeleteUnusedResult(0); },
           u"No unused payees."},
          {"payeesLoadFailed", [](const AppLocalizations& l) { return l.payeesLoadFailed(QStringLiteral("<error>")); },
           u"Could not load payees.\n<error>"},
          {"payeesMergeManyResult",
           [](const AppLocalizations& l) { return l.payeesMergeManyResult(1, QStringLiteral("<target>"), 1); },
           u"Merged 1 payees into <target>. 1 replacement was made."},
          {"payeesMergeManyResult",
           [](const AppLocalizations& l) { return l.payeesMergeManyResult(3, QStringLiteral("<target>"), 3); },
           u"Merged 3 payees into <target>. 3 replacements were made."},
          {"payeesMergeManyResult",
           [](const AppLocalizations& l) { return l.payeesMergeManyResult(0, QStringLiteral("<target>"), 0); },
           u"Merged 0 payees into <target>. No replacements were made."},
          {"payeesTidyApplyFailed",
           [](const AppLocalizations& l) { return l.payeesTidyApplyFailed(QStringLiteral("<error>")); },
           u"The tidy could not be applied, and nothing was changed. <error>"},
          {"payeesTidyBackTicked", [](const AppLocalizations& l) { return l.payeesTidyBackTicked(1); },
           u"Back to the preview (1 merge ticked)"},
          {"payeesTidyBackTicked", [](const AppLocalizations& l) { return l.payeesTidyBackTicked(3); },
           u"Back to the preview (3 merges ticked)"},
          {"payeesTidyDone",
           [](const AppLocalizations& l) {
             return l.payeesTidyDone(QStringLiteral("<before>"), QStringLiteral("<after>"));
           },
           u"Tidied: <before> payees became <after>."},
          {"payeesTidyDoneBody", [](const AppLocalizations& l) { return l.payeesTidyDoneBody(QStringLiteral("<n>")); },
           u"<n> transactions were updated. Undo it from Payees ▸ Tidy payees…"},
          {"payeesTidyGroupLine",
           [](const AppLocalizations& l) { return l.payeesTidyGroupLine(1, 1, QStringLiteral("<transactionsText>")); },
           u"1 payee · <transactionsText> transaction"},
          {"payeesTidyGroupLine",
           [](const AppLocalizations& l) { return l.payeesTidyGroupLine(3, 3, QStringLiteral("<transactionsText>")); },
           u"3 payees · <transactionsText> transactions"},
          {"payeesTidyGroupLineLarge",
           [](const AppLocalizations& l) {
             return l.payeesTidyGroupLineLarge(1, 1, QStringLiteral("<transactionsText>"));
           },
           u"1 payee · <transactionsText> transaction · large merge: check it"},
          {"payeesTidyGroupLineLarge",
           [](const AppLocalizations& l) {
             return l.payeesTidyGroupLineLarge(3, 3, QStringLiteral("<transactionsText>"));
           },
           u"3 payees · <transactionsText> transactions · large merge: check it"},
          {"payeesTidyLast",
           [](const AppLocalizations& l) {
             return l.payeesTidyLast(QStringLiteral("<date>"), QStringLiteral("<before>"), QStringLiteral("<after>"));
           },
           u"Last tidy: <date>, <before> → <after> payees."},
          {"payeesTidyLoadFailed",
           [](const AppLocalizations& l) { return l.payeesTidyLoadFailed(QStringLiteral("<error>")); },
           u"The payees could not be read. <error>"},
          {"payeesTidyMorePayees",
           [](const AppLocalizations& l) { return l.payeesTidyMorePayees(QStringLiteral("<n>")); },
           u"…and <n> more payees change."},
          {"payeesTidyReview", [](const AppLocalizations& l) { return l.payeesTidyReview(1); },
           u"Review suggestions (1)…"},
          {"payeesTidyReview", [](const AppLocalizations& l) { return l.payeesTidyReview(3); },
           u"Review suggestions (3)…"},
          {"payeesTidySummary",
           [](const AppLocalizations& l) {
             return l.payeesTidySummary(QStringLiteral("<before>"), QStringLiteral("<after>"));
           },
           u"<before> payees become <after>."},
          {"payeesTidyUndoFailed",
           [](const AppLocalizations& l) { return l.payeesTidyUndoFailed(QStringLiteral("<error>")); },
           u"The undo could not be completed, and nothing was changed. <error>"},
          {"payeesTidyUndone", [](const AppLocalizations& l) { return l.payeesTidyUndone(1); },
           u"The last tidy was undone (1 transactions restored)."},
          {"payeesTidyUndone", [](const AppLocalizations& l) { return l.payeesTidyUndone(3); },
           u"The last tidy was undone (3 transactions restored)."},
          {"payeesTidyAndMore", [](const AppLocalizations& l) { return l.payeesTidyAndMore(1); }, u"…and 1 more"},
          {"payeesTidySuggestionLine",
           [](const AppLocalizations& l) { return l.payeesTidySuggestionLine(1, QStringLiteral("1,234")); },
           u"1 payees · 1,234 transactions"},
          {"categoriesCount", [](const AppLocalizations& l) { return l.categoriesCount(1); }, u"1 category"},
          {"categoriesCount", [](const AppLocalizations& l) { return l.categoriesCount(3); }, u"3 categories"},
          {"categoriesDeleteUnusedQuestion",
           [](const AppLocalizations& l) { return l.categoriesDeleteUnusedQuestion(1); },
           u"Delete the 1 category that no transaction or bill uses? It goes to the trash."},
          {"categoriesDeleteUnusedQuestion",
           [](const AppLocalizations& l) { return l.categoriesDeleteUnusedQuestion(3); },
           u"Delete the 3 categories that no transaction or bill uses? They go to the trash."},
          {"categoriesDeleteUnusedResult", [](const AppLocalizations& l) { return l.categoriesDeleteUnusedResult(1); },
           u"1 unused category moved to trash."},
          {"categoriesDeleteUnusedResult", [](const AppLocalizations& l) { return l.categoriesDeleteUnusedResult(3); },
           u"3 unused categories moved to trash."},
          {"categoriesDeleteUnusedResult", [](const AppLocalizations& l) { return l.categoriesDeleteUnusedResult(0); },
           u"No unused categories."},
          {"categoriesLoadFailed",
           [](const AppLocalizations& l) { return l.categoriesLoadFailed(QStringLiteral("<error>")); },
           u"Could not load categories.\n<error>"},
          {"categoriesMergeResult",
           [](const AppLocalizations& l) {
             return l.categoriesMergeResult(QStringLiteral("<from>"), QStringLiteral("<to>"), 1);
           },
           u"Merged <from> into <to>. 1 replacement was made."},
          {"categoriesMergeResult",
           [](const AppLocalizations& l) {
             return l.categoriesMergeResult(QStringLiteral("<from>"), QStringLiteral("<to>"), 3);
           },
           u"Merged <from> into <to>. 3 replacements were made."},
          {"categoriesMergeResult",
           [](const AppLocalizations& l) {
             return l.categoriesMergeResult(QStringLiteral("<from>"), QStringLiteral("<to>"), 0);
           },
           u"Merged <from> into <to>. No replacements were made."},
          {"tagsCount", [](const AppLocalizations& l) { return l.tagsCount(1); }, u"1 tag"},
          {"tagsCount", [](const AppLocalizations& l) { return l.tagsCount(3); }, u"3 tags"},
          {"tagsDeleteBody", [](const AppLocalizations& l) { return l.tagsDeleteBody(QStringLiteral("<tag>")); },
           u"\"<tag>\" will be removed from every transaction it's assigned to. This can't be undone."},
          {"tagsLoadFailed", [](const AppLocalizations& l) { return l.tagsLoadFailed(QStringLiteral("<error>")); },
           u"Could not load tags:\n<error>"},
          {"registerCategoryChip",
           [](const AppLocalizations& l) { return l.registerCategoryChip(QStringLiteral("<category>")); },
           u"Category: <category>"},
          {"registerChangeCategoryTitle", [](const AppLocalizations& l) { return l.registerChangeCategoryTitle(1); },
           u"Change the category of 1 transaction"},
          {"registerChangeCategoryTitle", [](const AppLocalizations& l) { return l.registerChangeCategoryTitle(3); },
           u"Change the category of 3 transactions"},
          {"registerChangePayeeTitle", [](const AppLocalizations& l) { return l.registerChangePayeeTitle(1); },
           u"Change the payee of 1 transaction"},
          {"registerChangePayeeTitle", [](const AppLocalizations& l) { return l.registerChangePayeeTitle(3); },
           u"Change the payee of 3 transactions"},
          {"registerDuplicateNumberQuestion",
           [](const AppLocalizations& l) { return l.registerDuplicateNumberQuestion(QStringLiteral("<number>")); },
           u"Check number <number> has already been used in one of the transactions in this account. Do you really want to use it again?"},
          {"registerExchangeRateViaBase",
           [](const AppLocalizations& l) {
             return l.registerExchangeRateViaBase(QStringLiteral("<rate>"), QStringLiteral("<base>"));
           },
           u"<rate>, worked out through <base>"},
          {"registerForeignSplitTransferNamed",
           [](const AppLocalizations& l) {
             return l.registerForeignSplitTransferNamed(QStringLiteral("<account>"), QStringLiteral("<action>"));
           },
           u"This is a split-transfer from \"<account>\" — edit it there (<action>)."},
          {"registerLeftJoin2",
           [](const AppLocalizations& l) { return l.registerLeftJoin2(QStringLiteral("<a>"), QStringLiteral("<b>")); },
           u"<a> or <b>"},
          {"registerLeftJoin3",
           [](const AppLocalizations& l) {
             return l.registerLeftJoin3(QStringLiteral("<a>"), QStringLiteral("<b>"), QStringLiteral("<c>"));
           },
           u"<a>, <b> or <c>"},
          {"registerLeftJoin4",
           [](const AppLocalizations& l) {
             return l.registerLeftJoin4(QStringLiteral("<a>"), QStringLiteral("<b>"), QStringLiteral("<c>"),
                                        QStringLiteral("<d>"));
           },
           u"<a>, <b>, <c> or <d>"},
          {"registerPayeeChip",
           [](const AppLocalizations& l) { return l.registerPayeeChip(QStringLiteral("<payee>")); }, u"Payee: <payee>"},
          {"registerReconcileClearedDifference",
           [](const AppLocalizations& l) {
             return l.registerReconcileClearedDifference(QStringLiteral("<cleared>"), QStringLiteral("<difference>"));
           },
           u"Cleared <cleared>   ·   Difference <difference>"},
          {"registerReconcileStartingBalance",
           [](const AppLocalizations& l) { return l.registerReconcileStartingBalance(QStringLiteral("<amount>")); },
           u"Starting reconciled balance: <amount>"},
          {"registerReconcileTransferSubtitle",
           [](const AppLocalizations& l) { return l.registerReconcileTransferSubtitle(QStringLiteral("<text>")); },
           u"<text>  ·  transfer"},
          {"registerResultLine",
           [](const AppLocalizations& l) { return l.registerResultLine(1, 1, QStringLiteral("<sum>")); },
           u"Showing 1 of 1   ·   Σ <sum>"},
          {"registerResultLine",
           [](const AppLocalizations& l) { return l.registerResultLine(3, 3, QStringLiteral("<sum>")); },
           u"Showing 3 of 3   ·   Σ <sum>"},
          {"registerSaveSplitTotal",
           [](const AppLocalizations& l) {
             return l.registerSaveSplitTotal(QStringLiteral("<sum>"), QStringLiteral("<amount>"));
           },
           u"Split lines total <sum> but the amount is <amount>."},
          {"registerSearchChip",
           [](const AppLocalizations& l) { return l.registerSearchChip(QStringLiteral("<text>")); }, u"Search: <text>"},
          {"registerSelectionAskDelete", [](const AppLocalizations& l) { return l.registerSelectionAskDelete(1, 1); },
           u"1 of the 1 selected transactions is marked as Reconciled or Cleared, and deleting is not recommended. Delete anyway?"},
          {"registerSelectionAskDelete", [](const AppLocalizations& l) { return l.registerSelectionAskDelete(3, 3); },
           u"3 of the 3 selected transactions are marked as Reconciled or Cleared, and deleting is not recommended. Delete anyway?"},
          {"registerSelectionAskState", [](const AppLocalizations& l) { return l.registerSelectionAskState(1, 1); },
           u"1 of the 1 selected transactions is marked as Reconciled, and modifications are not recommended. Change anyway?"},
          {"registerSelectionAskState", [](const AppLocalizations& l) { return l.registerSelectionAskState(3, 3); },
           u"3 of the 3 selected transactions are marked as Reconciled, and modifications are not recommended. Change anyway?"},
          {"registerSelectionChanged", [](const AppLocalizations& l) { return l.registerSelectionChanged(1); },
           u"1 transaction changed"},
          {"registerSelectionChanged", [](const AppLocalizations& l) { return l.registerSelectionChanged(3); },
           u"3 transactions changed"},
          {"registerSelectionChangedSome",
           [](const AppLocalizations& l) { return l.registerSelectionChangedSome(1, 1, QStringLiteral("<reasons>")); },
           u"1 transaction changed; 1 was left as it is: <reasons>."},
          {"registerSelectionChangedSome",
           [](const AppLocalizations& l) { return l.registerSelectionChangedSome(3, 3, QStringLiteral("<reasons>")); },
           u"3 transactions changed; 3 were left as they are: <reasons>."},
          {"registerSelectionMoved", [](const AppLocalizations& l) { return l.registerSelectionMoved(1); },
           u"1 transaction moved"},
          {"registerSelectionMoved", [](const AppLocalizations& l) { return l.registerSelectionMoved(3); },
           u"3 transactions moved"},
          {"registerSelectionMovedSome",
           [](const AppLocalizations& l) { return l.registerSelectionMovedSome(1, 1, QStringLiteral("<reasons>")); },
           u"1 transaction moved; 1 was left where it is: <reasons>."},
          {"registerSelectionMovedSome",
           [](const AppLocalizations& l) { return l.registerSelectionMovedSome(3, 3, QStringLiteral("<reasons>")); },
           u"3 transactions moved; 3 were left where they are: <reasons>."},
          {"registerSelectionNothingDone",
           [](const AppLocalizations& l) { return l.registerSelectionNothingDone(1, QStringLiteral("<reasons>")); },
           u"Nothing was changed. The selected transaction was left as it is: <reasons>."},
          {"registerSelectionNothingDone",
           [](const AppLocalizations& l) { return l.registerSelectionNothingDone(3, QStringLiteral("<reasons>")); },
           u"Nothing was changed. All 3 selected transactions were left as they are: <reasons>."},
          {"registerSelectionNothingDoneSome",
           [](const AppLocalizations& l) {
             return l.registerSelectionNothingDoneSome(1, 1, QStringLiteral("<reasons>"));
           },
           u"Nothing was changed. 1 transaction already was as asked, and 1 was left as it is: <reasons>."},
          {"registerSelectionNothingDoneSome",
           [](const AppLocalizations& l) {
             return l.registerSelectionNothingDoneSome(3, 3, QStringLiteral("<reasons>"));
           },
           u"Nothing was changed. 3 transactions already were as asked, and 3 were left as they are: <reasons>."},
          {"registerSelectionPasted", [](const AppLocalizations& l) { return l.registerSelectionPasted(1); },
           u"1 transaction pasted"},
          {"registerSelectionPasted", [](const AppLocalizations& l) { return l.registerSelectionPasted(3); },
           u"3 transactions pasted"},
          {"registerSelectionPastedSome",
           [](const AppLocalizations& l) { return l.registerSelectionPastedSome(1, 1, QStringLiteral("<reasons>")); },
           u"1 transaction pasted; 1 was left out: <reasons>."},
          {"registerSelectionPastedSome",
           [](const AppLocalizations& l) { return l.registerSelectionPastedSome(3, 3, QStringLiteral("<reasons>")); },
           u"3 transactions pasted; 3 were left out: <reasons>."},
          {"registerSelectionStatus",
           [](const AppLocalizations& l) { return l.registerSelectionStatus(1, QStringLiteral("<sum>")); },
           u"1 selected   ·   sum <sum>"},
          {"registerSelectionStatus",
           [](const AppLocalizations& l) { return l.registerSelectionStatus(3, QStringLiteral("<sum>")); },
           u"3 selected   ·   sum <sum>"},
          {"registerSelectionTrashed", [](const AppLocalizations& l) { return l.registerSelectionTrashed(1); },
           u"1 transaction moved to trash"},
          {"registerSelectionTrashed", [](const AppLocalizations& l) { return l.registerSelectionTrashed(3); },
           u"3 transactions moved to trash"},
          {"registerSelectionTrashedSome",
           [](const AppLocalizations& l) { return l.registerSelectionTrashedSome(1, 1, QStringLiteral("<reasons>")); },
           u"1 transaction moved to trash; 1 was left as it is: <reasons>."},
          {"registerSelectionTrashedSome",
           [](const AppLocalizations& l) { return l.registerSelectionTrashedSome(3, 3, QStringLiteral("<reasons>")); },
           u"3 transactions moved to trash; 3 were left as they are: <reasons>."},
          {"registerSplitLineTransfer",
           [](const AppLocalizations& l) { return l.registerSplitLineTransfer(QStringLiteral("<account>")); },
           u"Transfer → <account>"},
          {"registerSplitRemaining",
           [](const AppLocalizations& l) { return l.registerSplitRemaining(QStringLiteral("<amount>")); },
           u"Remaining: <amount>"},
          {"registerSummaryTooltip",
           [](const AppLocalizations& l) {
             return l.registerSummaryTooltip(QStringLiteral("<reconciled>"), QStringLiteral("<cleared>"),
                                             QStringLiteral("<uncleared>"), QStringLiteral("<imported>"));
           },
           u"Reconciled  <reconciled>\nCleared       <cleared>\nUncleared    <uncleared>\nImported      <imported>"},
          {"registerTagsChip", [](const AppLocalizations& l) { return l.registerTagsChip(QStringLiteral("<tags>")); },
           u"Tags: <tags>"},
          {"registerTransferAmountRequiredNamed",
           [](const AppLocalizations& l) {
             return l.registerTransferAmountRequiredNamed(QStringLiteral("<account>"), QStringLiteral("<currency>"));
           },
           u"Required: the amount <account> receives, in <currency>"},
          {"registerTransferAmountRequiredUnnamed",
           [](const AppLocalizations& l) {
             return l.registerTransferAmountRequiredUnnamed(QStringLiteral("<currency>"));
           },
           u"Required: the amount the other account receives, in <currency>"},
          {"registerTransferFrom",
           [](const AppLocalizations& l) { return l.registerTransferFrom(QStringLiteral("<account>")); },
           u"Transfer from <account>"},
          {"registerTransferTo",
           [](const AppLocalizations& l) { return l.registerTransferTo(QStringLiteral("<account>")); },
           u"Transfer to <account>"},
          {"registerUndoNotPutBack", [](const AppLocalizations& l) { return l.registerUndoNotPutBack(1); },
           u"1 transaction was not put back: it changed after this action."},
          {"registerUndoNotPutBack", [](const AppLocalizations& l) { return l.registerUndoNotPutBack(3); },
           u"3 transactions were not put back: they changed after this action."},
          {"amountTwoReadingsMessage",
           [](const AppLocalizations& l) {
             return l.amountTwoReadingsMessage(QStringLiteral("<text>"), QStringLiteral("<readingA>"),
                                               QStringLiteral("<readingB>"));
           },
           u"<text> can be read two ways. Type <readingA> or <readingB>."},
          {"scheduleCalendarMore", [](const AppLocalizations& l) { return l.scheduleCalendarMore(1); }, u"+1"},
          {"scheduleCalendarMore", [](const AppLocalizations& l) { return l.scheduleCalendarMore(3); }, u"+3"},
          {"scheduleCount", [](const AppLocalizations& l) { return l.scheduleCount(1); }, u"1 schedule"},
          {"scheduleCount", [](const AppLocalizations& l) { return l.scheduleCount(3); }, u"3 schedules"},
          {"scheduleEnterQuestion",
           [](const AppLocalizations& l) { return l.scheduleEnterQuestion(QStringLiteral("amount")); },
           u"You changed the amount. Use it for the rest of this schedule?"},
          {"scheduleEnterQuestion",
           [](const AppLocalizations& l) { return l.scheduleEnterQuestion(QStringLiteral("zz")); },
           u"You changed the amount and the account. Use them for the rest of this schedule?"},
          {"scheduleFormulaFromFormula",
           [](const AppLocalizations& l) { return l.scheduleFormulaFromFormula(QStringLiteral("<amount>")); },
           u"<amount> (from a formula)"},
          {"scheduleFormulaHeld",
           [](const AppLocalizations& l) {
             return l.scheduleFormulaHeld(QStringLiteral("<schedule>"), QStringLiteral("<reason>"));
           },
           u"“<schedule>” takes its amount from a formula that cannot be worked out (<reason>). It is not posted automatically until the formula can be worked out."},
          {"scheduleFormulaPostRefused",
           [](const AppLocalizations& l) {
             return l.scheduleFormulaPostRefused(QStringLiteral("<schedule>"), QStringLiteral("<reason>"));
           },
           u"“<schedule>” was not posted: its formula cannot be worked out (<reason>)."},
          {"scheduleFormulaReasonAmbiguousAccount",
           [](const AppLocalizations& l) { return l.scheduleFormulaReasonAmbiguousAccount(QStringLiteral("<name>")); },
           u"two accounts are named “<name>”"},
          {"scheduleFormulaReasonBadDate",
           [](const AppLocalizations& l) { return l.scheduleFormulaReasonBadDate(QStringLiteral("<text>")); },
           u"“<text>” is not a date"},
          {"scheduleFormulaReasonOtherCurrency",
           [](const AppLocalizations& l) { return l.scheduleFormulaReasonOtherCurrency(QStringLiteral("<account>")); },
           u"“<account>” is in another currency"},
          {"scheduleFormulaReasonUnknownAccount",
           [](const AppLocalizations& l) { return l.scheduleFormulaReasonUnknownAccount(QStringLiteral("<name>")); },
           u"no account is named “<name>”"},
          {"scheduleLoadFailed",
           [](const AppLocalizations& l) { return l.scheduleLoadFailed(QStringLiteral("<error>")); },
           u"Could not load schedules:\n<error>"},
          {"scheduleNotPostedZero",
           [](const AppLocalizations& l) {
             return l.scheduleNotPostedZero(QStringLiteral("<schedule>"), QStringLiteral("<date>"));
           },
           u"Not posted: <schedule> comes to 0.00 on <date>."},
          {"scheduleOverdueDays", [](const AppLocalizations& l) { return l.scheduleOverdueDays(1); }, u"1d overdue"},
          {"scheduleOverdueDays", [](const AppLocalizations& l) { return l.scheduleOverdueDays(3); }, u"3d overdue"},
          {"schedulePaymentsLeft", [](const AppLocalizations& l) { return l.schedulePaymentsLeft(1); },
           u"Payments left: 1"},
          {"schedulePaymentsLeft", [](const AppLocalizations& l) { return l.schedulePaymentsLeft(3); },
           u"Payments left: 3"},
          {"scheduleRefusedNoOccurrence",
           [](const AppLocalizations& l) {
             return l.scheduleRefusedNoOccurrence(QStringLiteral("posted"), QStringLiteral("<date>"));
           },
           u"No occurrence of the new schedule falls after the last posted date (<date>)."},
          {"scheduleRefusedNoOccurrence",
           [](const AppLocalizations& l) {
             return l.scheduleRefusedNoOccurrence(QStringLiteral("zz"), QStringLiteral("<date>"));
           },
           u"No occurrence of the new schedule falls after the last scheduled occurrence (<date>)."},
          {"scheduleStartDate", [](const AppLocalizations& l) { return l.scheduleStartDate(QStringLiteral("<date>")); },
           u"Start date: <date>"},
          {"dashBudgetSemantics",
           [](const AppLocalizations& l) { return l.dashBudgetSemantics(QStringLiteral("<category>")); },
           u"<category> budget"},
          {"dashConvertedTo", [](const AppLocalizations& l) { return l.dashConvertedTo(QStringLiteral("<currency>")); },
           u"Converted to <currency>"},
          {"dashDueInDays", [](const AppLocalizations& l) { return l.dashDueInDays(1); }, u"In 1d"},
          {"dashDueInDays", [](const AppLocalizations& l) { return l.dashDueInDays(3); }, u"In 3d"},
          {"dashError", [](const AppLocalizations& l) { return l.dashError(QStringLiteral("<error>")); },
           u"Error: <error>"},
          {"dashGoalsMore", [](const AppLocalizations& l) { return l.dashGoalsMore(1); }, u"+1 more"},
          {"dashGoalsMore", [](const AppLocalizations& l) { return l.dashGoalsMore(3); }, u"+3 more"},
          {"dashTransferTo", [](const AppLocalizations& l) { return l.dashTransferTo(QStringLiteral("<account>")); },
           u"Transfer to <account>"},
          {"goalsDebtLine", [](const AppLocalizations& l) { return l.goalsDebtLine(QStringLiteral("<detail>")); },
           u"Debt payoff · <detail>"},
          {"goalsProgressLine",
           [](const AppLocalizations& l) {
             return l.goalsProgressLine(1, QStringLiteral("achieved"), QStringLiteral("yes"), QStringLiteral("<date>"));
           },
           u"1% · Achieved · by <date>"},
          {"goalsProgressLine",
           [](const AppLocalizations& l) {
             return l.goalsProgressLine(3, QStringLiteral("zz"), QStringLiteral("zz"), QStringLiteral("<date>"));
           },
           u"3%"},
          {"goalsSaveFailed", [](const AppLocalizations& l) { return l.goalsSaveFailed(QStringLiteral("<error>")); },
           u"Could not save this goal: <error>"},
          {"goalsSavingsLine", [](const AppLocalizations& l) { return l.goalsSavingsLine(QStringLiteral("<detail>")); },
           u"Savings · <detail>"},
          {"goalsTargetDate", [](const AppLocalizations& l) { return l.goalsTargetDate(QStringLiteral("<date>")); },
           u"Target: <date>"},
          {"portfolioChangeToday",
           [](const AppLocalizations& l) {
             return l.portfolioChangeToday(QStringLiteral("<change>"), QStringLiteral("<percent>"));
           },
           u"<change> (<percent>%) today"},
          {"portfolioCostBasis",
           [](const AppLocalizations& l) { return l.portfolioCostBasis(QStringLiteral("<amount>")); },
           u"Cost <amount>"},
          {"portfolioNoMatch", [](const AppLocalizations& l) { return l.portfolioNoMatch(QStringLiteral("<symbol>")); },
           u"No active match for '<symbol>' on any configured source — it may be delisted or on another exchange. You can still enter the symbol manually."},
          {"portfolioOpenOn", [](const AppLocalizations& l) { return l.portfolioOpenOn(QStringLiteral("<site>")); },
           u"Open on <site>"},
          {"portfolioPriceAsOf",
           [](const AppLocalizations& l) { return l.portfolioPriceAsOf(QStringLiteral("<date>")); },
           u"Price as of <date>, not today"},
          {"portfolioQuotesNoSource",
           [](const AppLocalizations& l) { return l.portfolioQuotesNoSource(1, QStringLiteral("<exchanges>")); },
           u"1 securities can't be updated: Loftdesk has no data source for <exchanges>. Open one and choose a quote provider."},
          {"portfolioQuotesNoSource",
           [](const AppLocalizations& l) { return l.portfolioQuotesNoSource(3, QStringLiteral("<exchanges>")); },
           u"3 securities can't be updated: Loftdesk has no data source for <exchanges>. Open one and choose a quote provider."},
          {"portfolioQuotesUpdated", [](const AppLocalizations& l) { return l.portfolioQuotesUpdated(1, 1); },
           u"Updated 1 of 1 quote(s)."},
          {"portfolioQuotesUpdated", [](const AppLocalizations& l) { return l.portfolioQuotesUpdated(3, 3); },
           u"Updated 3 of 3 quote(s)."},
          {"portfolioSharesAtPrice",
           [](const AppLocalizations& l) {
             return l.portfolioSharesAtPrice(QStringLiteral("<shares>"), QStringLiteral("<price>"));
           },
           u"<shares> sh @ <price>"},
          {"portfolioSharesCount",
           [](const AppLocalizations& l) { return l.portfolioSharesCount(QStringLiteral("<shares>")); },
           u"<shares> sh"},
          {"portfolioTradeDate",
           [](const AppLocalizations& l) { return l.portfolioTradeDate(QStringLiteral("<date>")); }, u"Date: <date>"},
          {"tradeCashDebitedLabel",
           [](const AppLocalizations& l) { return l.tradeCashDebitedLabel(QStringLiteral("<currency>")); },
           u"Cash debited (<currency>)"},
          {"tradeCashNoRate",
           [](const AppLocalizations& l) {
             return l.tradeCashNoRate(QStringLiteral("<from>"), QStringLiteral("<to>"));
           },
           u"No <from> to <to> rate is stored."},
          {"tradeCashRateNote",
           [](const AppLocalizations& l) {
             return l.tradeCashRateNote(QStringLiteral("<from>"), QStringLiteral("<rate>"), QStringLiteral("<to>"));
           },
           u"1 <from> = <rate> <to>, latest stored rate"},
          {"tradeCashReceivedLabel",
           [](const AppLocalizations& l) { return l.tradeCashReceivedLabel(QStringLiteral("<currency>")); },
           u"Cash received (<currency>)"},
          {"tradeEnterInSecurityCurrency",
           [](const AppLocalizations& l) { return l.tradeEnterInSecurityCurrency(QStringLiteral("<currency>")); },
           u"Enter price, commission and dividend in <currency>."},
          {"tradePricedIn",
           [](const AppLocalizations& l) {
             return l.tradePricedIn(QStringLiteral("<security>"), QStringLiteral("<currency>"),
                                    QStringLiteral("<accountCurrency>"));
           },
           u"<security> is priced in <currency> and this account is in <accountCurrency>."},
          {"tradeTotal", [](const AppLocalizations& l) { return l.tradeTotal(QStringLiteral("<amount>")); },
           u"Total: <amount>"},
          {"fxConvertedOneToOneMessage",
           [](const AppLocalizations& l) { return l.fxConvertedOneToOneMessage(QStringLiteral("<currency>")); },
           u"No exchange rate for <currency> — converted 1:1. Set a rate in Currencies."},
          {"fxCountedAtCostMessage",
           [](const AppLocalizations& l) { return l.fxCountedAtCostMessage(QStringLiteral("<currency>")); },
           u"No exchange rate for <currency> — counted at the cash paid. Set a rate in Currencies."},
          {"reportsFilterCountCaption",
           [](const AppLocalizations& l) { return l.reportsFilterCountCaption(QStringLiteral("<caption>"), 1); },
           u"<caption> (1)"},
          {"reportsFilterCountCaption",
           [](const AppLocalizations& l) { return l.reportsFilterCountCaption(QStringLiteral("<caption>"), 3); },
           u"<caption> (3)"},
          {"reportsFilterLine",
           [](const AppLocalizations& l) { return l.reportsFilterLine(QStringLiteral("<filters>")); },
           u"Filtered by: <filters>"},
          {"settingsBackupLast",
           [](const AppLocalizations& l) {
             return l.settingsBackupLast(QStringLiteral("<when>"), QStringLiteral("<reason>"));
           },
           u"Last backup: <when>  ·  <reason>"},
          {"settingsBackupReasonPreDowngrade",
           [](const AppLocalizations& l) { return l.settingsBackupReasonPreDowngrade(QStringLiteral("<n>")); },
           u"Before downgrade (schema v<n>)"},
          {"settingsBackupReasonPreMigration",
           [](const AppLocalizations& l) { return l.settingsBackupReasonPreMigration(QStringLiteral("<n>")); },
           u"Before upgrade (schema v<n>)"},
          {"settingsCurrencyLastUpdated",
           [](const AppLocalizations& l) { return l.settingsCurrencyLastUpdated(QStringLiteral("<when>")); },
           u"Last updated <when>"},
          {"settingsDateFormatAutomaticLine",
           [](const AppLocalizations& l) { return l.settingsDateFormatAutomaticLine(QStringLiteral("<sample>")); },
           u"Dates are shown like <sample>."},
          {"settingsFutureBillsMonths", [](const AppLocalizations& l) { return l.settingsFutureBillsMonths(1); },
           u"1 month ahead"},
          {"settingsFutureBillsMonths", [](const AppLocalizations& l) { return l.settingsFutureBillsMonths(3); },
           u"3 months ahead"},
          {"settingsFutureBillsYears", [](const AppLocalizations& l) { return l.settingsFutureBillsYears(1); },
           u"1 year ahead"},
          {"settingsFutureBillsYears", [](const AppLocalizations& l) { return l.settingsFutureBillsYears(3); },
           u"3 years ahead"},
          {"settingsNumberFormatAutomaticLine",
           [](const AppLocalizations& l) { return l.settingsNumberFormatAutomaticLine(QStringLiteral("<sample>")); },
           u"Numbers are shown like <sample>."},
          {"settingsRatesCodeIso",
           [](const AppLocalizations& l) { return l.settingsRatesCodeIso(QStringLiteral("<code>")); },
           u"<code> is an ISO currency code. Choose another code."},
          {"settingsRatesCodeStandard",
           [](const AppLocalizations& l) { return l.settingsRatesCodeStandard(QStringLiteral("<code>")); },
           u"<code> is a standard currency. Choose it from the currency list instead."},
          {"settingsRatesCodeTaken",
           [](const AppLocalizations& l) { return l.settingsRatesCodeTaken(QStringLiteral("<code>")); },
           u"This document already has a currency <code>."},
          {"settingsRatesCurrencyTitle",
           [](const AppLocalizations& l) {
             return l.settingsRatesCurrencyTitle(QStringLiteral("<code>"), QStringLiteral("<name>"),
                                                 QStringLiteral("yes"));
           },
           u"<code> — <name>  ·  Custom"},
          {"settingsRatesCurrencyTitle",
           [](const AppLocalizations& l) {
             return l.settingsRatesCurrencyTitle(QStringLiteral("<code>"), QStringLiteral("<name>"),
                                                 QStringLiteral("zz"));
           },
           u"<code> — <name>"},
          {"settingsRatesDirection",
           [](const AppLocalizations& l) {
             return l.settingsRatesDirection(QStringLiteral("<from>"), QStringLiteral("<to>"));
           },
           u"1 <from> = … <to>"},
          {"settingsRatesInUseLine",
           [](const AppLocalizations& l) {
             return l.settingsRatesInUseLine(QStringLiteral("<a>"), QStringLiteral("<b>"));
           },
           u"<a>  ·  <b>"},
          {"settingsRatesLine",
           [](const AppLocalizations& l) {
             return l.settingsRatesLine(QStringLiteral("<code>"), QStringLiteral("<rate>"), QStringLiteral("<base>"));
           },
           u"1 <code> = <rate> <base>"},
          {"settingsRatesNothingToConvert",
           [](const AppLocalizations& l) { return l.settingsRatesNothingToConvert(QStringLiteral("<base>")); },
           u"Every account is in <base>, so there is nothing to convert yet. Rates are fetched for the currencies your accounts use."},
          {"settingsRatesPrefix",
           [](const AppLocalizations& l) { return l.settingsRatesPrefix(QStringLiteral("<code>")); }, u"1 <code> = "},
          {"settingsRatesRowSubtitle",
           [](const AppLocalizations& l) {
             return l.settingsRatesRowSubtitle(QStringLiteral("<date>"), QStringLiteral("manual"),
                                               QStringLiteral("yes"));
           },
           u"<date>  ·  Entered by hand  ·  In use"},
          {"settingsRatesRowSubtitle",
           [](const AppLocalizations& l) {
             return l.settingsRatesRowSubtitle(QStringLiteral("<date>"), QStringLiteral("zz"), QStringLiteral("zz"));
           },
           u"<date>  ·  Downloaded"},
          {"settingsRatesSaveFailed",
           [](const AppLocalizations& l) { return l.settingsRatesSaveFailed(QStringLiteral("<error>")); },
           u"Could not save this rate: <error>"},
          {"settingsRatesUpdated",
           [](const AppLocalizations& l) { return l.settingsRatesUpdated(1, 1, QStringLiteral("<date>"), 1); },
           u"Updated 1 of 1 rate(s) as of <date>. Kept 1 rate you entered by hand."},
          {"settingsRatesUpdated",
           [](const AppLocalizations& l) { return l.settingsRatesUpdated(3, 3, QStringLiteral("<date>"), 3); },
           u"Updated 3 of 3 rate(s) as of <date>. Kept 3 rates you entered by hand."},
          {"settingsRatesUpdated",
           [](const AppLocalizations& l) { return l.settingsRatesUpdated(0, 0, QStringLiteral("<date>"), 0); },
           u"Updated 0 of 0 rate(s) as of <date>."},
          {"settingsRestoreBody",
           [](const AppLocalizations& l) {
             return l.settingsRestoreBody(QStringLiteral("<date>"), QStringLiteral("<reason>"));
           },
           u"Your current document will be replaced with the backup from <date> (<reason>). This cannot be undone."},
          {"settingsRestoreFailed",
           [](const AppLocalizations& l) { return l.settingsRestoreFailed(QStringLiteral("<error>")); },
           u"Restore failed: <error>"},
          {"settingsStaleContainers", [](const AppLocalizations& l) { return l.settingsStaleContainers(1); },
           u"1 document on this machine was encrypted by an older version of Pennyvane Loftdesk and must be re-created."},
          {"settingsStaleContainers", [](const AppLocalizations& l) { return l.settingsStaleContainers(3); },
           u"3 documents on this machine were encrypted by an older version of Pennyvane Loftdesk and must be re-created."},
          {"settingsThemeResetSubtitle",
           [](const AppLocalizations& l) {
             return l.settingsThemeResetSubtitle(QStringLiteral("<preset>"), QStringLiteral("<mode>"));
           },
           u"<preset> · <mode>"},
          {"settingsUpdateReadyOnRestart",
           [](const AppLocalizations& l) { return l.settingsUpdateReadyOnRestart(QStringLiteral("<version>")); },
           u"<version> — ready to install on restart"},
          {"syncAutoLastSynced",
           [](const AppLocalizations& l) { return l.syncAutoLastSynced(QStringLiteral("<when>")); },
           u"Last synced <when>."},
          {"syncAutoWaiting", [](const AppLocalizations& l) { return l.syncAutoWaiting(1); },
           u"1 change waiting to sync."},
          {"syncAutoWaiting", [](const AppLocalizations& l) { return l.syncAutoWaiting(3); },
           u"3 changes waiting to sync."},
          {"syncChangesTooLarge", [](const AppLocalizations& l) { return l.syncChangesTooLarge(1); },
           u"1 change is too large to sync. Check Document lists it."},
          {"syncChangesTooLarge", [](const AppLocalizations& l) { return l.syncChangesTooLarge(3); },
           u"3 changes are too large to sync. Check Document lists them."},
          {"syncChildrenTooLarge", [](const AppLocalizations& l) { return l.syncChildrenTooLarge(1); },
           u"1 transaction synced without its split lines and tags because they are too long."},
          {"syncChildrenTooLarge", [](const AppLocalizations& l) { return l.syncChildrenTooLarge(3); },
           u"3 transactions synced without their split lines and tags because they are too long."},
          {"syncRefusedNotice", [](const AppLocalizations& l) { return l.syncRefusedNotice(1); },
           u"1 change couldn't be synced. It'll be retried."},
          {"syncRefusedNotice", [](const AppLocalizations& l) { return l.syncRefusedNotice(3); },
           u"3 changes couldn't be synced. They'll be retried."},
          {"splitsClaimLinked", [](const AppLocalizations& l) { return l.splitsClaimLinked(QStringLiteral("<name>")); },
           u"\"<name>\" was added to your account."},
          {"splitsInviteCopied",
           [](const AppLocalizations& l) { return l.splitsInviteCopied(QStringLiteral("<name>")); },
           u"Invite for <name> copied."},
          {"splitsLoadFailed", [](const AppLocalizations& l) { return l.splitsLoadFailed(QStringLiteral("<error>")); },
           u"Could not load splits: <error>"},
          {"splitsSharedTitle", [](const AppLocalizations& l) { return l.splitsSharedTitle(QStringLiteral("<name>")); },
           u"Split shared \"<name>\""},
          {"archiveConfirmBody", [](const AppLocalizations& l) { return l.archiveConfirmBody(1); },
           u"1 transaction will be removed from this document, after it is saved to the archive. A backup of this document is made before it is removed. There is no Undo; the backup is the way back. Investments and the cash entries of trades stay. The budgets and reports of the archived period become empty in this document. Archive only when your other computers are in sync: an edit of the same account on another computer can undo the change to its opening balance."},
          {"archiveConfirmBody", [](const AppLocalizations& l) { return l.archiveConfirmBody(3); }, u"3 transactions will be removed from this document, after they are saved to the archive. A backup of this document is made before they are removed. There is no Undo; the backup is the way back. Investments and the cash entries of trades stay. The budgets and reports of the archived period become empty in this document. Archive only when your other computers are in sync: an edit of the same account on another computer can undo the change to its opening balance."},
          {"archiveReplaceBody",
           [](const AppLocalizations& l) { return l.archiveReplaceBody(QStringLiteral("<name>")); },
           u"A file named <name> already exists. Replace it?"},
          {"archiveResultArchived",
           [](const AppLocalizations& l) { return l.archiveResultArchived(1, QStringLiteral("<file>")); },
           u"Archived 1 transaction to <file>."},
          {"archiveResultArchived",
           [](const AppLocalizations& l) { return l.archiveResultArchived(3, QStringLiteral("<file>")); },
           u"Archived 3 transactions to <file>."},
          {"archiveResultRemoved",
           [](const AppLocalizations& l) { return l.archiveResultRemoved(1, QStringLiteral("<file>")); },
           u"Archived to <file> and removed 1 transaction from this document."},
          {"archiveResultRemoved",
           [](const AppLocalizations& l) { return l.archiveResultRemoved(3, QStringLiteral("<file>")); },
           u"Archived to <file> and removed 3 transactions from this document."},
          {"doctorDatesCorrected", [](const AppLocalizations& l) { return l.doctorDatesCorrected(1); },
           u"Loftdesk corrected 1 date that showed a different day on this computer than the day that was entered. A backup was made first."},
          {"doctorDatesCorrected", [](const AppLocalizations& l) { return l.doctorDatesCorrected(3); },
           u"Loftdesk corrected 3 dates that showed a different day on this computer than the day that was entered. A backup was made first."},
          {"doctorDatesNotTold", [](const AppLocalizations& l) { return l.doctorDatesNotTold(1); },
           u"1 date may be one day off: Loftdesk could not tell in which time zone it was entered. Check it against your statements."},
          {"doctorDatesNotTold", [](const AppLocalizations& l) { return l.doctorDatesNotTold(3); },
           u"3 dates may be one day off: Loftdesk could not tell in which time zone they were entered. Check them against your statements."},
          {"doctorDatesNowKept", [](const AppLocalizations& l) { return l.doctorDatesNowKept(1); },
           u"1 transaction was saved with the date left as today in an earlier version. Loftdesk cannot tell in which time zone, so it shows the day of this computer. Check its date if you have moved or use computers in different time zones."},
          {"doctorDatesNowKept", [](const AppLocalizations& l) { return l.doctorDatesNowKept(3); },
           u"3 transactions were saved with the date left as today in an earlier version. Loftdesk cannot tell in which time zone, so they show the day of this computer. Check their dates if you have moved or use computers in different time zones."},
          {"doctorScheduleMisimported",
           [](const AppLocalizations& l) {
             return l.doctorScheduleMisimported(
                 QStringLiteral("<schedule>"), QStringLiteral("<nowKind>"), QStringLiteral("<nowPeriod>"),
                 QStringLiteral("<fileKind>"), QStringLiteral("<filePeriod>"), QStringLiteral("yes"),
                 QStringLiteral("<fileTransferAccount>"), QStringLiteral("yes"), 1, QStringLiteral("yes"), 1);
           },
           u"“<schedule>” was imported by Loftdesk 1.0.0 or 1.0.1 and is now <nowKind> that repeats <nowPeriod>, but your Brackel file has it as <fileKind> to <fileTransferAccount> that repeats <filePeriod>, with 1 payment left. Since the import it has posted at least 1 transaction. Nothing was changed: open the scheduled transaction to correct it."},
          {"doctorScheduleMisimported",
           [](const AppLocalizations& l) {
             return l.doctorScheduleMisimported(
                 QStringLiteral("<schedule>"), QStringLiteral("<nowKind>"), QStringLiteral("<nowPeriod>"),
                 QStringLiteral("<fileKind>"), QStringLiteral("<filePeriod>"), QStringLiteral("zz"),
                 QStringLiteral("<fileTransferAccount>"), QStringLiteral("zz"), 3, QStringLiteral("zz"), 3);
           },
           u"“<schedule>” was imported by Loftdesk 1.0.0 or 1.0.1 and is now <nowKind> that repeats <nowPeriod>, but your Brackel file has it as <fileKind> that repeats <filePeriod>. Since the import it has posted 3 transactions. Nothing was changed: open the scheduled transaction to correct it."},
          {"doctorScheduleMisimported",
           [](const AppLocalizations& l) {
             return l.doctorScheduleMisimported(
                 QStringLiteral("<schedule>"), QStringLiteral("<nowKind>"), QStringLiteral("<nowPeriod>"),
                 QStringLiteral("<fileKind>"), QStringLiteral("<filePeriod>"), QStringLiteral("zz"),
                 QStringLiteral("<fileTransferAccount>"), QStringLiteral("zz"), 0, QStringLiteral("zz"), 0);
           },
           u"“<schedule>” was imported by Loftdesk 1.0.0 or 1.0.1 and is now <nowKind> that repeats <nowPeriod>, but your Brackel file has it as <fileKind> that repeats <filePeriod>. Since the import it has posted no transactions. Nothing was changed: open the scheduled transaction to correct it."},
          {"doctorScheduleMisimportedOther",
           [](const AppLocalizations& l) {
             return l.doctorScheduleMisimportedOther(QStringLiteral("<schedule>"), QStringLiteral("transfer"),
                                                     QStringLiteral("<transferAccount>"), 1, QStringLiteral("yes"), 1);
           },
           u"“<schedule>” was imported by Loftdesk 1.0.0 or 1.0.1 without its transfer to <transferAccount>, as your Brackel file has it. Since the import it has posted at least 1 transaction. Nothing was changed: open the scheduled transaction to correct it."},
          {"doctorScheduleMisimportedOther",
           [](const AppLocalizations& l) {
             return l.doctorScheduleMisimportedOther(QStringLiteral("<schedule>"), QStringLiteral("zz"),
                                                     QStringLiteral("<transferAccount>"), 3, QStringLiteral("zz"), 3);
           },
           u"“<schedule>” was imported by Loftdesk 1.0.0 or 1.0.1 without its transfer to <transferAccount> and its 3 payments left, as your Brackel file has it. Since the import it has posted 3 transactions. Nothing was changed: open the scheduled transaction to correct it."},
          {"doctorScheduleMisimportedOther",
           [](const AppLocalizations& l) {
             return l.doctorScheduleMisimportedOther(QStringLiteral("<schedule>"), QStringLiteral("zz"),
                                                     QStringLiteral("<transferAccount>"), 0, QStringLiteral("zz"), 0);
           },
           u"“<schedule>” was imported by Loftdesk 1.0.0 or 1.0.1 without its transfer to <transferAccount> and its 0 payments left, as your Brackel file has it. Since the import it has posted no transactions. Nothing was changed: open the scheduled transaction to correct it."},
          {"doctorSourcesCorrected", [](const AppLocalizations& l) { return l.doctorSourcesCorrected(1); },
           u"Loftdesk corrected the data source of 1 security that Loftdesk 1.0.0 or 1.0.1 imported from Brackel: the name Brackel uses (\"Yahoo Finance\", \"Alpha Vantage\" or \"FinnHub\") is now the matching quote provider. Nothing else changed, and a backup was made first."},
          {"doctorSourcesCorrected", [](const AppLocalizations& l) { return l.doctorSourcesCorrected(3); },
           u"Loftdesk corrected the data source of 3 securities that Loftdesk 1.0.0 or 1.0.1 imported from Brackel: the name Brackel uses (\"Yahoo Finance\", \"Alpha Vantage\" or \"FinnHub\") is now the matching quote provider. Nothing else changed, and a backup was made first."},
          {"doctorSplitSignsCorrected", [](const AppLocalizations& l) { return l.doctorSplitSignsCorrected(1); },
           u"Loftdesk corrected the split lines of 1 transaction that Loftdesk 1.0.0 or 1.0.1 imported from Brackel: a negative line had been stored as a positive one, so the lines did not add up to the amount. Nothing else changed, and a backup was made first."},
          {"doctorSplitSignsCorrected", [](const AppLocalizations& l) { return l.doctorSplitSignsCorrected(3); },
           u"Loftdesk corrected the split lines of 3 transactions that Loftdesk 1.0.0 or 1.0.1 imported from Brackel: a negative line had been stored as a positive one, so the lines did not add up to the amount. Nothing else changed, and a backup was made first."},
          {"pvkEndsEarly", [](const AppLocalizations& l) { return l.pvkEndsEarly(1, 1); },
           u"This file ends early (after part 1 of 1). What came before was imported."},
          {"pvkEndsEarly", [](const AppLocalizations& l) { return l.pvkEndsEarly(3, 3); },
           u"This file ends early (after part 3 of 3). What came before was imported."},
          {"pvkUnknownDates", [](const AppLocalizations& l) { return l.pvkUnknownDates(1); },
           u"1 transactions are dated 1 January 1971, the date Pennyvane Brackel uses when it could not read one."},
          {"pvkUnknownDates", [](const AppLocalizations& l) { return l.pvkUnknownDates(3); },
           u"3 transactions are dated 1 January 1971, the date Pennyvane Brackel uses when it could not read one."},
          {"importUnknownFileType",
           [](const AppLocalizations& l) { return l.importUnknownFileType(QStringLiteral("<extension>")); },
           u"Unrecognised file type \"<extension>\". Choose an PVK, JSON, XML, QIF, OFX, QFX, OFC, or CSV file."},
          {"numberFormatNoticeChanged",
           [](const AppLocalizations& l) {
             return l.numberFormatNoticeChanged(QStringLiteral("<oldSample>"), QStringLiteral("<newSample>"));
           },
           u"Where Loftdesk showed <oldSample> until now, it shows <newSample>."},
          {"widgetsPortfolioOnly",
           [](const AppLocalizations& l) { return l.widgetsPortfolioOnly(QStringLiteral("<portfolio>")); },
           u"<portfolio> only"},
          {"widgetsTrashConfirmBody",
           [](const AppLocalizations& l) { return l.widgetsTrashConfirmBody(QStringLiteral("<name>")); },
           u"\"<name>\" will be deleted forever and cannot be recovered."},
          {"widgetsTrashDeleteFailedBody",
           [](const AppLocalizations& l) { return l.widgetsTrashDeleteFailedBody(QStringLiteral("<name>")); },
           u"\"<name>\" could not be permanently deleted. Nothing was changed — this item is still in the trash and can be restored or deleted again."},
          {"helpButtonTooltip",
           [](const AppLocalizations& l) { return l.helpButtonTooltip(QStringLiteral("<topic>")); }, u"Help: <topic>"},
          {"dashIncomeThisMonth", [](const AppLocalizations& l) { return l.dashIncomeThisMonth(); },
           u"Income this month"},
          {"dashMixedCurrencies", [](const AppLocalizations& l) { return l.dashMixedCurrencies(); },
           u"Mixed currencies"},
          {"dashMixedCurrenciesConverted", [](const AppLocalizations& l) { return l.dashMixedCurrenciesConverted(); },
           u"Mixed currencies, converted"},
          {"dashNetThisMonth", [](const AppLocalizations& l) { return l.dashNetThisMonth(); }, u"Net this month"},
          {"dashNetWorth", [](const AppLocalizations& l) { return l.dashNetWorth(); }, u"Net worth"},
          {"dashSpendingThisMonth", [](const AppLocalizations& l) { return l.dashSpendingThisMonth(); },
           u"Spending this month"},
          {"payeesTidyBack", [](const AppLocalizations& l) { return l.payeesTidyBack(); }, u"Back to the preview"},
          {"payeesTidyNothing", [](const AppLocalizations& l) { return l.payeesTidyNothing(); },
           u"Nothing to tidy: your payee names are already clean."},
          {"payeesTidySuggestionsHelp", [](const AppLocalizations& l) { return l.payeesTidySuggestionsHelp(); },
           u"These payees start with the same words. Tick the ones that are really the same payee. Nothing merges without a tick."},
          {"payeesTidySuggestionsTitle", [](const AppLocalizations& l) { return l.payeesTidySuggestionsTitle(); },
           u"Suggested merges"},
          {"payeesTidyTickAll", [](const AppLocalizations& l) { return l.payeesTidyTickAll(); }, u"Tick all"},
          {"payeesTidyUntickAll", [](const AppLocalizations& l) { return l.payeesTidyUntickAll(); }, u"Untick all"},
          {"portfolioAllocationSemanticsByAccount",
           [](const AppLocalizations& l) { return l.portfolioAllocationSemanticsByAccount(); },
           u"Allocation byAccount"},
          {"portfolioAllocationSemanticsByInvestment",
           [](const AppLocalizations& l) { return l.portfolioAllocationSemanticsByInvestment(); },
           u"Allocation byInvestment"},
          {"portfolioAllocationSemanticsByType",
           [](const AppLocalizations& l) { return l.portfolioAllocationSemanticsByType(); }, u"Allocation byType"},
          {"portfolioAllocationTooFew", [](const AppLocalizations& l) { return l.portfolioAllocationTooFew(); },
           u"Not enough variety yet to chart this breakdown."},
          {"portfolioConvertedToBase", [](const AppLocalizations& l) { return l.portfolioConvertedToBase(); },
           u"Converted to base currency"},
          {"portfolioHideSoldOut", [](const AppLocalizations& l) { return l.portfolioHideSoldOut(); },
           u"Hide sold-out"},
          {"portfolioHoldingsHeading", [](const AppLocalizations& l) { return l.portfolioHoldingsHeading(); },
           u"Holdings"},
          {"portfolioWatchlistHeading", [](const AppLocalizations& l) { return l.portfolioWatchlistHeading(); },
           u"Watchlist"},
          {"registerSplitLineAdd", [](const AppLocalizations& l) { return l.registerSplitLineAdd(); },
           u"Add split line"},
          {"reportsFavoriteOrganizeLink", [](const AppLocalizations& l) { return l.reportsFavoriteOrganizeLink(); },
           u"Organize..."},
          {"reportsFavoritesHeading", [](const AppLocalizations& l) { return l.reportsFavoritesHeading(); },
           u"Favorite reports"},
      });
}

TEST(MessageFormat, RefusesPatternsItCannotRender) {
  const QString text = QStringLiteral("x");
  const struct {
    const char16_t* pattern;
    const char* why;
  } cases[] = {
      {u"{missing}", "no such argument"},
      {u"{n, plural, =1{one}}", "no other form"},
      {u"{t, plural, other{x}}", "plural over a text"},
      {u"{n, select, other{x}}", "select over an integer"},
      {u"{n, plural, other{x}", "unclosed choice"},
      {u"a}", "stray closing brace"},
      {u"{n, ordinal, other{x}}", "unknown kind"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW((void)renderMessage(c.pattern, {{u"n", 1}, {u"t", text}}), std::logic_error) << c.why;
  }
  EXPECT_EQ(renderMessage(u"{n, plural, =12{dozen} other{#}} {t}", {{u"n", 12}, {u"t", text}}),
            QStringLiteral("dozen x"));
}

TEST(CatalogueLookup, ServesEnglishOnlyAndNamesTheLocaleItCannotServe) {
  EXPECT_TRUE(isSupportedAppLocale(QLocale(QStringLiteral("en_GB"))));
  EXPECT_FALSE(isSupportedAppLocale(QLocale(QStringLiteral("it_IT"))));
  EXPECT_FALSE(isSupportedAppLocale(QLocale(QStringLiteral("iw"))));
  EXPECT_EQ(lookupAppLocalizations(QLocale(QStringLiteral("en_US")))->localeName(), QStringLiteral("en"));
  EXPECT_EQ(appLocalizationsFor(QLocale(QStringLiteral("es_ES")))->localeName(), QStringLiteral("en"));
  try {
    (void)lookupAppLocalizations(QLocale(QStringLiteral("it_IT")));
    ADD_FAILURE() << "an unsupported locale must be refused";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("it_IT"), std::string::npos) << e.what();
  }
}

// A catalogue of another locale, for following the scope.
class OtherCatalogue final : public AppLocalizations {
 public:
  OtherCatalogue() : AppLocalizations(QStringLiteral("xx")) {}
#define PV_OTHER(...) \
  QString __VA_ARGS__ const override { return {}; }
  PV_OTHER(dashIncomeThisMonth())
  PV_OTHER(dashMixedCurrencies())
  PV_OTHER(dashMixedCurrenciesConverted())
  PV_OTHER(dashNetThisMonth())
  PV_OTHER(dashNetWorth())
  PV_OTHER(dashSpendingThisMonth())
  PV_OTHER(payeesTidyBack())
  PV_OTHER(payeesTidyNothing())
  PV_OTHER(payeesTidySuggestionsHelp())
  PV_OTHER(payeesTidySuggestionsTitle())
  PV_OTHER(payeesTidyTickAll())
  PV_OTHER(payeesTidyUntickAll())
  PV_OTHER(portfolioAllocationSemanticsByAccount())
  PV_OTHER(portfolioAllocationSemanticsByInvestment())
  PV_OTHER(portfolioAllocationSemanticsByType())
  PV_OTHER(portfolioAllocationTooFew())
  PV_OTHER(portfolioConvertedToBase())
  PV_OTHER(portfolioHideSoldOut())
  PV_OTHER(portfolioHoldingsHeading())
  PV_OTHER(portfolioWatchlistHeading())
  PV_OTHER(registerSplitLineAdd())
  PV_OTHER(reportsFavoriteOrganizeLink())
  PV_OTHER(reportsFavoritesHeading())
  PV_OTHER(commonAgoDays(int))
  PV_OTHER(commonAgoHours(int))
  PV_OTHER(commonAgoMinutes(int))
  PV_OTHER(commonAgoMonths(int))
  PV_OTHER(commonAgoWeeks(int))
  PV_OTHER(commonAgoYears(int))
  PV_OTHER(shellBackupLabel(const QString&))
  PV_OTHER(shellDetachDuplicateBody(const QString&))
  PV_OTHER(shellHideReconciledOff(const QString&))
  PV_OTHER(shellPortfolioLabel(const QString&))
  PV_OTHER(shellSavedCopy(const QString&))
  PV_OTHER(shellScheduledPosted(int))
  PV_OTHER(shellSearchMore(int))
  PV_OTHER(shellSearchNoResults(const QString&))
  PV_OTHER(shellUpdateReady(const QString&))
  PV_OTHER(shellWelcomeTransactions(int))
  PV_OTHER(aboutSubtitleVersion(const QString&))
  PV_OTHER(aboutSubtitleVersionBeta(const QString&))
  PV_OTHER(aboutUpdateReadyTooltip(const QString&))
  PV_OTHER(onboardingSampleLoadFailed(const QString&))
  PV_OTHER(onboardingTourStepTitle(int, int, const QString&))
  PV_OTHER(accountsAvailableLine(const QString&))
  PV_OTHER(accountsCashLine(const QString&))
  PV_OTHER(accountsCollapseSection(const QString&))
  PV_OTHER(accountsCount(int))
  PV_OTHER(accountsCurrencyChangeBody(const QString&, const QString&, const QString&, int, const QString&))
  PV_OTHER(accountsDeleteGroupQuestion(const QString&, const QString&))
  PV_OTHER(accountsExpandSection(const QString&))
  PV_OTHER(accountsExportFailed(const QString&))
  PV_OTHER(accountsFormNameExists(const QString&))
  PV_OTHER(accountsGroupByPill(const QString&))
  PV_OTHER(accountsIncompleteRate(const QString&))
  PV_OTHER(accountsLoadFailed(const QString&))
  PV_OTHER(accountsMovedToTrash(const QString&))
  PV_OTHER(accountsNoMatch(const QString&))
  PV_OTHER(accountsOpenLoginFailed(const QString&))
  PV_OTHER(accountsRenameFormulas(int, const QString&, const QString&))
  PV_OTHER(accountsRenameFormulasQuote(int, const QString&))
  PV_OTHER(accountsSaveFailed(const QString&))
  PV_OTHER(accountsSortByPill(const QString&))
  PV_OTHER(banksCount(int))
  PV_OTHER(banksDeleteUnusedQuestion(int))
  PV_OTHER(banksDeleteUnusedResult(int))
  PV_OTHER(banksDetailBankNumber(const QString&))
  PV_OTHER(banksDetailSwift(const QString&))
  PV_OTHER(banksDetailTransferCode(const QString&))
  PV_OTHER(banksInUseRefusal(const QString&))
  PV_OTHER(banksInUseRefusalMore(const QString&, int))
  PV_OTHER(banksLoadFailed(const QString&))
  PV_OTHER(payeesCount(int))
  PV_OTHER(payeesDefaultCategoryLine(const QString&))
  PV_OTHER(payeesDefaultCategoryTitle(const QString&))
  PV_OTHER(payeesDeleteUnusedQuestion(int))
  PV_OTHER(payeesDeleteUnusedResult(int))
  PV_OTHER(payeesLoadFailed(const QString&))
  PV_OTHER(payeesMergeManyResult(int, const QString&, int))
  PV_OTHER(payeesTidyApplyFailed(const QString&))
  PV_OTHER(payeesTidyBackTicked(int))
  PV_OTHER(payeesTidyDone(const QString&, const QString&))
  PV_OTHER(payeesTidyDoneBody(const QString&))
  PV_OTHER(payeesTidyGroupLine(int, int, const QString&))
  PV_OTHER(payeesTidyGroupLineLarge(int, int, const QString&))
  PV_OTHER(payeesTidyLast(const QString&, const QString&, const QString&))
  PV_OTHER(payeesTidyLoadFailed(const QString&))
  PV_OTHER(payeesTidyMorePayees(const QString&))
  PV_OTHER(payeesTidyReview(int))
  PV_OTHER(payeesTidySummary(const QString&, const QString&))
  PV_OTHER(payeesTidyUndoFailed(const QString&))
  PV_OTHER(payeesTidyUndone(int))
  PV_OTHER(payeesTidyAndMore(int))
  PV_OTHER(payeesTidySuggestionLine(int, const QString&))
  PV_OTHER(categoriesCount(int))
  PV_OTHER(categoriesDeleteUnusedQuestion(int))
  PV_OTHER(categoriesDeleteUnusedResult(int))
  PV_OTHER(categoriesLoadFailed(const QString&))
  PV_OTHER(categoriesMergeResult(const QString&, const QString&, int))
  PV_OTHER(tagsCount(int))
  PV_OTHER(tagsDeleteBody(const QString&))
  PV_OTHER(tagsLoadFailed(const QString&))
  PV_OTHER(registerCategoryChip(const QString&))
  PV_OTHER(registerChangeCategoryTitle(int))
  PV_OTHER(registerChangePayeeTitle(int))
  PV_OTHER(registerDuplicateNumberQuestion(const QString&))
  PV_OTHER(registerExchangeRateViaBase(const QString&, const QString&))
  PV_OTHER(registerForeignSplitTransferNamed(const QString&, const QString&))
  PV_OTHER(registerLeftJoin2(const QString&, const QString&))
  PV_OTHER(registerLeftJoin3(const QString&, const QString&, const QString&))
  PV_OTHER(registerLeftJoin4(const QString&, const QString&, const QString&, const QString&))
  PV_OTHER(registerPayeeChip(const QString&))
  PV_OTHER(registerReconcileClearedDifference(const QString&, const QString&))
  PV_OTHER(registerReconcileStartingBalance(const QString&))
  PV_OTHER(registerReconcileTransferSubtitle(const QString&))
  PV_OTHER(registerResultLine(int, int, const QString&))
  PV_OTHER(registerSaveSplitTotal(const QString&, const QString&))
  PV_OTHER(registerSearchChip(const QString&))
  PV_OTHER(registerSelectionAskDelete(int, int))
  PV_OTHER(registerSelectionAskState(int, int))
  PV_OTHER(registerSelectionChanged(int))
  PV_OTHER(registerSelectionChangedSome(int, int, const QString&))
  PV_OTHER(registerSelectionMoved(int))
  PV_OTHER(registerSelectionMovedSome(int, int, const QString&))
  PV_OTHER(registerSelectionNothingDone(int, const QString&))
  PV_OTHER(registerSelectionNothingDoneSome(int, int, const QString&))
  PV_OTHER(registerSelectionPasted(int))
  PV_OTHER(registerSelectionPastedSome(int, int, const QString&))
  PV_OTHER(registerSelectionStatus(int, const QString&))
  PV_OTHER(registerSelectionTrashed(int))
  PV_OTHER(registerSelectionTrashedSome(int, int, const QString&))
  PV_OTHER(registerSplitLineTransfer(const QString&))
  PV_OTHER(registerSplitRemaining(const QString&))
  PV_OTHER(registerSummaryTooltip(const QString&, const QString&, const QString&, const QString&))
  PV_OTHER(registerTagsChip(const QString&))
  PV_OTHER(registerTransferAmountRequiredNamed(const QString&, const QString&))
  PV_OTHER(registerTransferAmountRequiredUnnamed(const QString&))
  PV_OTHER(registerTransferFrom(const QString&))
  PV_OTHER(registerTransferTo(const QString&))
  PV_OTHER(registerUndoNotPutBack(int))
  PV_OTHER(amountTwoReadingsMessage(const QString&, const QString&, const QString&))
  PV_OTHER(scheduleCalendarMore(int))
  PV_OTHER(scheduleCount(int))
  PV_OTHER(scheduleEnterQuestion(const QString&))
  PV_OTHER(scheduleFormulaFromFormula(const QString&))
  PV_OTHER(scheduleFormulaHeld(const QString&, const QString&))
  PV_OTHER(scheduleFormulaPostRefused(const QString&, const QString&))
  PV_OTHER(scheduleFormulaReasonAmbiguousAccount(const QString&))
  PV_OTHER(scheduleFormulaReasonBadDate(const QString&))
  PV_OTHER(scheduleFormulaReasonOtherCurrency(const QString&))
  PV_OTHER(scheduleFormulaReasonUnknownAccount(const QString&))
  PV_OTHER(scheduleLoadFailed(const QString&))
  PV_OTHER(scheduleNotPostedZero(const QString&, const QString&))
  PV_OTHER(scheduleOverdueDays(int))
  PV_OTHER(schedulePaymentsLeft(int))
  PV_OTHER(scheduleRefusedNoOccurrence(const QString&, const QString&))
  PV_OTHER(scheduleStartDate(const QString&))
  PV_OTHER(dashBudgetSemantics(const QString&))
  PV_OTHER(dashConvertedTo(const QString&))
  PV_OTHER(dashDueInDays(int))
  PV_OTHER(dashError(const QString&))
  PV_OTHER(dashGoalsMore(int))
  PV_OTHER(dashTransferTo(const QString&))
  PV_OTHER(goalsDebtLine(const QString&))
  PV_OTHER(goalsProgressLine(int, const QString&, const QString&, const QString&))
  PV_OTHER(goalsSaveFailed(const QString&))
  PV_OTHER(goalsSavingsLine(const QString&))
  PV_OTHER(goalsTargetDate(const QString&))
  PV_OTHER(portfolioChangeToday(const QString&, const QString&))
  PV_OTHER(portfolioCostBasis(const QString&))
  PV_OTHER(portfolioNoMatch(const QString&))
  PV_OTHER(portfolioOpenOn(const QString&))
  PV_OTHER(portfolioPriceAsOf(const QString&))
  PV_OTHER(portfolioQuotesNoSource(int, const QString&))
  PV_OTHER(portfolioQuotesUpdated(int, int))
  PV_OTHER(portfolioSharesAtPrice(const QString&, const QString&))
  PV_OTHER(portfolioSharesCount(const QString&))
  PV_OTHER(portfolioTradeDate(const QString&))
  PV_OTHER(tradeCashDebitedLabel(const QString&))
  PV_OTHER(tradeCashNoRate(const QString&, const QString&))
  PV_OTHER(tradeCashRateNote(const QString&, const QString&, const QString&))
  PV_OTHER(tradeCashReceivedLabel(const QString&))
  PV_OTHER(tradeEnterInSecurityCurrency(const QString&))
  PV_OTHER(tradePricedIn(const QString&, const QString&, const QString&))
  PV_OTHER(tradeTotal(const QString&))
  PV_OTHER(fxConvertedOneToOneMessage(const QString&))
  PV_OTHER(fxCountedAtCostMessage(const QString&))
  PV_OTHER(reportsFilterCountCaption(const QString&, int))
  PV_OTHER(reportsFilterLine(const QString&))
  PV_OTHER(settingsBackupLast(const QString&, const QString&))
  PV_OTHER(settingsBackupReasonPreDowngrade(const QString&))
  PV_OTHER(settingsBackupReasonPreMigration(const QString&))
  PV_OTHER(settingsCurrencyLastUpdated(const QString&))
  PV_OTHER(settingsDateFormatAutomaticLine(const QString&))
  PV_OTHER(settingsFutureBillsMonths(int))
  PV_OTHER(settingsFutureBillsYears(int))
  PV_OTHER(settingsNumberFormatAutomaticLine(const QString&))
  PV_OTHER(settingsRatesCodeIso(const QString&))
  PV_OTHER(settingsRatesCodeStandard(const QString&))
  PV_OTHER(settingsRatesCodeTaken(const QString&))
  PV_OTHER(settingsRatesCurrencyTitle(const QString&, const QString&, const QString&))
  PV_OTHER(settingsRatesDirection(const QString&, const QString&))
  PV_OTHER(settingsRatesInUseLine(const QString&, const QString&))
  PV_OTHER(settingsRatesLine(const QString&, const QString&, const QString&))
  PV_OTHER(settingsRatesNothingToConvert(const QString&))
  PV_OTHER(settingsRatesPrefix(const QString&))
  PV_OTHER(settingsRatesRowSubtitle(const QString&, const QString&, const QString&))
  PV_OTHER(settingsRatesSaveFailed(const QString&))
  PV_OTHER(settingsRatesUpdated(int, int, const QString&, int))
  PV_OTHER(settingsRestoreBody(const QString&, const QString&))
  PV_OTHER(settingsRestoreFailed(const QString&))
  PV_OTHER(settingsStaleContainers(int))
  PV_OTHER(settingsThemeResetSubtitle(const QString&, const QString&))
  PV_OTHER(settingsUpdateReadyOnRestart(const QString&))
  PV_OTHER(syncAutoLastSynced(const QString&))
  PV_OTHER(syncAutoWaiting(int))
  PV_OTHER(syncChangesTooLarge(int))
  PV_OTHER(syncChildrenTooLarge(int))
  PV_OTHER(syncRefusedNotice(int))
  PV_OTHER(splitsClaimLinked(const QString&))
  PV_OTHER(splitsInviteCopied(const QString&))
  PV_OTHER(splitsLoadFailed(const QString&))
  PV_OTHER(splitsSharedTitle(const QString&))
  PV_OTHER(archiveConfirmBody(int))
  PV_OTHER(archiveReplaceBody(const QString&))
  PV_OTHER(archiveResultArchived(int, const QString&))
  PV_OTHER(archiveResultRemoved(int, const QString&))
  PV_OTHER(doctorDatesCorrected(int))
  PV_OTHER(doctorDatesNotTold(int))
  PV_OTHER(doctorDatesNowKept(int))
  PV_OTHER(doctorScheduleMisimported(const QString&, const QString&, const QString&, const QString&, const QString&,
                                     const QString&, const QString&, const QString&, int, const QString&, int))
  PV_OTHER(doctorScheduleMisimportedOther(const QString&, const QString&, const QString&, int, const QString&, int))
  PV_OTHER(doctorSourcesCorrected(int))
  PV_OTHER(doctorSplitSignsCorrected(int))
  PV_OTHER(pvkEndsEarly(int, int))
  PV_OTHER(pvkUnknownDates(int))
  PV_OTHER(importUnknownFileType(const QString&))
  PV_OTHER(numberFormatNoticeChanged(const QString&, const QString&))
  PV_OTHER(widgetsPortfolioOnly(const QString&))
  PV_OTHER(widgetsTrashConfirmBody(const QString&))
  PV_OTHER(widgetsTrashDeleteFailedBody(const QString&))
  PV_OTHER(helpButtonTooltip(const QString&))
  PV_OTHER(homeCardSummary())
  PV_OTHER(homeCardAccounts())
  PV_OTHER(homeCardCashFlow())
  PV_OTHER(homeCardRecent())
  PV_OTHER(homeCardNetWorthTrend())
  PV_OTHER(homeCardGoals())
  PV_OTHER(homeCardBudgetGoals())
  PV_OTHER(homeCardForecast())
  PV_OTHER(homeCardUpcoming())
#undef PV_OTHER
};

TEST(LocalizationScope, TheNearestScopeWinsAndOutsideAnyTheSharedEnglishOne) {
  const std::shared_ptr<const AppLocalizations> outside = l10nOf(nullptr);
  EXPECT_EQ(outside->localeName(), QStringLiteral("en"));
  EXPECT_EQ(l10nOf(nullptr), outside) << "one shared fallback for the process";

  QObject root;
  QObject child(&root);
  EXPECT_EQ(l10nOf(&child), outside);
  const auto other = std::make_shared<const OtherCatalogue>();
  setLocalizationScope(root, other);
  EXPECT_EQ(l10nOf(&child), other);
}

TEST(LiveCatalogue, FollowsTheScopeAfterTheRebuildAndOnlyOnANewLocale) {
  StateContainer container;
  EXPECT_EQ(container.read(liveCatalogueProvider)->localeName(), QStringLiteral("en"));
  int told = 0;
  const StateSubscription listening = container.listen(
      liveCatalogueProvider,
      [&](const std::shared_ptr<const AppLocalizations>*, const std::shared_ptr<const AppLocalizations>&) { ++told; });

  container.controller(liveCatalogueProvider).set(std::make_shared<const AppLocalizationsEn>());
  EXPECT_EQ(told, 0) << "the same locale name changes nothing";

  QObject root;
  const auto other = std::make_shared<const OtherCatalogue>();
  setLocalizationScope(root, other);
  auto* sync = new LiveCatalogueSync(container, &root);
  sync->rebuilt();
  EXPECT_EQ(told, 0) << "never during the rebuild";
  QCoreApplication::processEvents();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(container.read(liveCatalogueProvider), other);

  sync->rebuilt();
  QCoreApplication::processEvents();
  EXPECT_EQ(told, 1) << "an unchanged locale schedules nothing";

  setLocalizationScope(root, std::make_shared<const AppLocalizationsEn>());
  sync->rebuilt();
  delete sync;
  QCoreApplication::processEvents();
  EXPECT_EQ(told, 1) << "a sync removed before its step hands nothing over";
}

// Code below the catalogue writes the register's lines in English: the same
// words as the catalogue's.
TEST(CatalogueRegisterTexts, AgreeWithTheEnglishOfTheRegister) {
  const AppLocalizationsEn en;
  const CatalogueRegisterTexts catalogue(en);
  const RegisterTexts& english = englishRegisterTexts();
  for (const QString& name : {QStringLiteral("Savings"), QStringLiteral("50% {x}"), QString()}) {
    EXPECT_EQ(catalogue.transferFrom(name), english.transferFrom(name));
    EXPECT_EQ(catalogue.transferTo(name), english.transferTo(name));
    EXPECT_EQ(catalogue.splitLineTransfer(name), english.splitLineTransfer(name));
  }
}

}  // namespace
}  // namespace pv
