// English messages of the shell, accounts, banks, payees, categories, tags and the register.
#include "app/text/app_localizations_en.h"
#include "app/text/message_format.h"

namespace pv {

QString AppLocalizationsEn::commonAgoDays(int n) const { return renderMessage(u"{n}d ago", {{u"n", n}}); }

QString AppLocalizationsEn::commonAgoHours(int n) const { return renderMessage(u"{n}h ago", {{u"n", n}}); }

QString AppLocalizationsEn::commonAgoMinutes(int n) const { return renderMessage(u"{n}m ago", {{u"n", n}}); }

QString AppLocalizationsEn::commonAgoMonths(int n) const { return renderMessage(u"{n}mo ago", {{u"n", n}}); }

QString AppLocalizationsEn::commonAgoWeeks(int n) const { return renderMessage(u"{n}w ago", {{u"n", n}}); }

QString AppLocalizationsEn::commonAgoYears(int n) const { return renderMessage(u"{n}y ago", {{u"n", n}}); }

QString AppLocalizationsEn::shellBackupLabel(const QString& when) const {
  return renderMessage(u"Backup {when}", {{u"when", when}});
}

QString AppLocalizationsEn::shellDetachDuplicateBody(const QString& path) const {
  return renderMessage(
      u"This document is also open as a separate local file ({path}) — both will share the same synced data unless you detach this one.",
      {{u"path", path}});
}

QString AppLocalizationsEn::shellHideReconciledOff(const QString& account) const {
  return renderMessage(u"Hide reconciled turned off for {account}, so the chosen transaction shows.",
                       {{u"account", account}});
}

QString AppLocalizationsEn::shellPortfolioLabel(const QString& name) const {
  return renderMessage(u"Portfolio: {name}", {{u"name", name}});
}

QString AppLocalizationsEn::shellSavedCopy(const QString& path) const {
  return renderMessage(u"Saved a copy to {path}", {{u"path", path}});
}

QString AppLocalizationsEn::shellScheduledPosted(int n) const {
  return renderMessage(
      u"{n, plural, =1{{n} scheduled transaction posted automatically.} other{{n} scheduled transactions posted automatically.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::shellSearchMore(int n) const {
  return renderMessage(
      u"{n, plural, =1{+{n} more result — keep typing to narrow it down} other{+{n} more results — keep typing to narrow it down}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::shellSearchNoResults(const QString& query) const {
  return renderMessage(u"No results for \"{query}\"", {{u"query", query}});
}

QString AppLocalizationsEn::shellUpdateReady(const QString& version) const {
  return renderMessage(u"Pennyvane Loftdesk {version} is ready. It installs when you quit.", {{u"version", version}});
}

QString AppLocalizationsEn::shellWelcomeTransactions(int n) const {
  return renderMessage(u"{n, plural, =1{{n} transaction} other{{n} transactions}}", {{u"n", n}});
}

QString AppLocalizationsEn::aboutSubtitleVersion(const QString& version) const {
  return renderMessage(u"v{version} — local-first personal finance", {{u"version", version}});
}

QString AppLocalizationsEn::aboutSubtitleVersionBeta(const QString& version) const {
  return renderMessage(u"v{version} — local-first preview", {{u"version", version}});
}

QString AppLocalizationsEn::aboutUpdateReadyTooltip(const QString& version) const {
  return renderMessage(u"Update ready: {version}", {{u"version", version}});
}

QString AppLocalizationsEn::onboardingSampleLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load sample. {error}", {{u"error", error}});
}

QString AppLocalizationsEn::onboardingTourStepTitle(int step, int total, const QString& title) const {
  return renderMessage(u"{step} of {total} — {title}", {{u"step", step}, {u"total", total}, {u"title", title}});
}

QString AppLocalizationsEn::accountsAvailableLine(const QString& amount) const {
  return renderMessage(u"available {amount}", {{u"amount", amount}});
}

QString AppLocalizationsEn::accountsCashLine(const QString& amount) const {
  return renderMessage(u"cash {amount}", {{u"amount", amount}});
}

QString AppLocalizationsEn::accountsCollapseSection(const QString& section) const {
  return renderMessage(u"Collapse {section}", {{u"section", section}});
}

QString AppLocalizationsEn::accountsCount(int n) const {
  return renderMessage(u"{n, plural, =1{{n} account} other{{n} accounts}}", {{u"n", n}});
}

QString AppLocalizationsEn::accountsCurrencyChangeBody(const QString& account, const QString& newCurrency,
                                                       const QString& oldCurrency, int n,
                                                       const QString& newCode) const {
  return renderMessage(
      u"“{account}” will show its amounts in {newCurrency} instead of {oldCurrency}. The amounts are not converted: each one keeps its number, and only its currency changes.{n, plural, =0{} =1{ 1 amount has more decimals than {newCode} uses and will show rounded.} other{ {n} amounts have more decimals than {newCode} uses and will show rounded.}}",
      {{u"account", account},
       {u"newCurrency", newCurrency},
       {u"oldCurrency", oldCurrency},
       {u"n", n},
       {u"newCode", newCode}});
}

QString AppLocalizationsEn::accountsDeleteGroupQuestion(const QString& group, const QString& fallbackGroup) const {
  return renderMessage(u"Delete the group \"{group}\"? Its accounts move to {fallbackGroup}.",
                       {{u"group", group}, {u"fallbackGroup", fallbackGroup}});
}

QString AppLocalizationsEn::accountsExpandSection(const QString& section) const {
  return renderMessage(u"Expand {section}", {{u"section", section}});
}

QString AppLocalizationsEn::accountsExportFailed(const QString& error) const {
  return renderMessage(u"Export failed: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::accountsFormNameExists(const QString& name) const {
  return renderMessage(u"An account named \"{name}\" already exists.", {{u"name", name}});
}

QString AppLocalizationsEn::accountsGroupByPill(const QString& field) const {
  return renderMessage(u"Group by: {field}", {{u"field", field}});
}

QString AppLocalizationsEn::accountsIncompleteRate(const QString& currencies) const {
  return renderMessage(u"incomplete: no exchange rate for {currencies}", {{u"currencies", currencies}});
}

QString AppLocalizationsEn::accountsLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load accounts:\n{error}", {{u"error", error}});
}

QString AppLocalizationsEn::accountsMovedToTrash(const QString& name) const {
  return renderMessage(u"{name} moved to trash", {{u"name", name}});
}

QString AppLocalizationsEn::accountsNoMatch(const QString& query) const {
  return renderMessage(u"No accounts match \"{query}\".", {{u"query", query}});
}

QString AppLocalizationsEn::accountsOpenLoginFailed(const QString& target) const {
  return renderMessage(u"Could not open {target}", {{u"target", target}});
}

QString AppLocalizationsEn::accountsRenameFormulas(int n, const QString& oldName, const QString& newName) const {
  return renderMessage(
      u"{n, plural, =1{1 scheduled transaction uses “{old}” in a formula. It now says “{new}”.} other{{n} scheduled transactions use “{old}” in a formula. They now say “{new}”.}}",
      {{u"n", n}, {u"old", oldName}, {u"new", newName}});
}

QString AppLocalizationsEn::accountsRenameFormulasQuote(int n, const QString& name) const {
  return renderMessage(
      u"{n, plural, =1{1 scheduled transaction uses “{name}” in a formula. A name with a double quote can't be written into a formula, so it is held until you rename the account without one.} other{{n} scheduled transactions use “{name}” in a formula. A name with a double quote can't be written into a formula, so they are held until you rename the account without one.}}",
      {{u"n", n}, {u"name", name}});
}

QString AppLocalizationsEn::accountsSaveFailed(const QString& error) const {
  return renderMessage(u"Could not save this account: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::accountsSortByPill(const QString& field) const {
  return renderMessage(u"Sort by: {field}", {{u"field", field}});
}

QString AppLocalizationsEn::banksCount(int n) const {
  return renderMessage(u"{n, plural, =1{{n} bank} other{{n} banks}}", {{u"n", n}});
}

QString AppLocalizationsEn::banksDeleteUnusedQuestion(int n) const {
  return renderMessage(
      u"{n, plural, =1{Delete the 1 bank that no account uses?} other{Delete the {n} banks that no account uses?}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::banksDeleteUnusedResult(int n) const {
  return renderMessage(u"{n, plural, =0{No unused banks.} =1{Deleted 1 unused bank.} other{Deleted {n} unused banks.}}",
                       {{u"n", n}});
}

QString AppLocalizationsEn::banksDetailBankNumber(const QString& number) const {
  return renderMessage(u"Bank number {number}", {{u"number", number}});
}

QString AppLocalizationsEn::banksDetailSwift(const QString& code) const {
  return renderMessage(u"SWIFT {code}", {{u"code", code}});
}

QString AppLocalizationsEn::banksDetailTransferCode(const QString& code) const {
  return renderMessage(u"Transfer code {code}", {{u"code", code}});
}

QString AppLocalizationsEn::banksInUseRefusal(const QString& account) const {
  return renderMessage(u"This bank is used by {account}, so it can't be deleted.", {{u"account", account}});
}

QString AppLocalizationsEn::banksInUseRefusalMore(const QString& account, int n) const {
  return renderMessage(u"This bank is used by {account} and {n} more, so it can't be deleted.",
                       {{u"account", account}, {u"n", n}});
}

QString AppLocalizationsEn::banksLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load banks:\n{error}", {{u"error", error}});
}

QString AppLocalizationsEn::payeesCount(int n) const {
  return renderMessage(u"{n, plural, =1{{n} payee} other{{n} payees}}", {{u"n", n}});
}

QString AppLocalizationsEn::payeesDefaultCategoryLine(const QString& category) const {
  return renderMessage(u"Default category: {category}", {{u"category", category}});
}

QString AppLocalizationsEn::payeesDefaultCategoryTitle(const QString& payee) const {
  return renderMessage(u"Default category for \"{payee}\"", {{u"payee", payee}});
}

QString AppLocalizationsEn::payeesDeleteUnusedQuestion(int n) const {
  return renderMessage(
      u"{n, plural, =1{Delete the 1 payee that no transaction or bill uses? It goes to the trash.} other{Delete the {n} payees that no transaction or bill uses? They go to the trash.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::payeesDeleteUnusedResult(int n) const {
  return renderMessage(
      u"{n, plural, =0{No unused payees.} =1{1 unused payee moved to trash.} other{{n} unused payees moved to trash.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::payeesLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load payees.\n{error}", {{u"error", error}});
}

QString AppLocalizationsEn::payeesMergeManyResult(int merged, const QString& target, int n) const {
  return renderMessage(
      u"Merged {merged} payees into {target}. {n, plural, =0{No replacements were made.} =1{1 replacement was made.} other{{n} replacements were made.}}",
      {{u"merged", merged}, {u"target", target}, {u"n", n}});
}

QString AppLocalizationsEn::payeesTidyApplyFailed(const QString& error) const {
  return renderMessage(u"The tidy could not be applied, and nothing was changed. {error}", {{u"error", error}});
}

QString AppLocalizationsEn::payeesTidyBackTicked(int n) const {
  return renderMessage(u"Back to the preview ({n, plural, =1{{n} merge} other{{n} merges}} ticked)", {{u"n", n}});
}

QString AppLocalizationsEn::payeesTidyDone(const QString& before, const QString& after) const {
  return renderMessage(u"Tidied: {before} payees became {after}.", {{u"before", before}, {u"after", after}});
}

QString AppLocalizationsEn::payeesTidyDoneBody(const QString& n) const {
  return renderMessage(u"{n} transactions were updated. Undo it from Payees ▸ Tidy payees…", {{u"n", n}});
}

QString AppLocalizationsEn::payeesTidyGroupLine(int payees, int transactions, const QString& transactionsText) const {
  return renderMessage(
      u"{payees, plural, =1{{payees} payee} other{{payees} payees}} · {transactions, plural, =1{{transactionsText} transaction} other{{transactionsText} transactions}}",
      {{u"payees", payees}, {u"transactions", transactions}, {u"transactionsText", transactionsText}});
}

QString AppLocalizationsEn::payeesTidyGroupLineLarge(int payees, int transactions,
                                                     const QString& transactionsText) const {
  return renderMessage(
      u"{payees, plural, =1{{payees} payee} other{{payees} payees}} · {transactions, plural, =1{{transactionsText} transaction} other{{transactionsText} transactions}} · large merge: check it",
      {{u"payees", payees}, {u"transactions", transactions}, {u"transactionsText", transactionsText}});
}

QString AppLocalizationsEn::payeesTidyLast(const QString& date, const QString& before, const QString& after) const {
  return renderMessage(u"Last tidy: {date}, {before} → {after} payees.",
                       {{u"date", date}, {u"before", before}, {u"after", after}});
}

QString AppLocalizationsEn::payeesTidyLoadFailed(const QString& error) const {
  return renderMessage(u"The payees could not be read. {error}", {{u"error", error}});
}

QString AppLocalizationsEn::payeesTidyMorePayees(const QString& n) const {
  return renderMessage(u"…and {n} more payees change.", {{u"n", n}});
}

QString AppLocalizationsEn::payeesTidyReview(int n) const {
  return renderMessage(u"Review suggestions ({n})…", {{u"n", n}});
}

QString AppLocalizationsEn::payeesTidySummary(const QString& before, const QString& after) const {
  return renderMessage(u"{before} payees become {after}.", {{u"before", before}, {u"after", after}});
}

QString AppLocalizationsEn::payeesTidyUndoFailed(const QString& error) const {
  return renderMessage(u"The undo could not be completed, and nothing was changed. {error}", {{u"error", error}});
}

QString AppLocalizationsEn::payeesTidyUndone(int n) const {
  return renderMessage(u"The last tidy was undone ({n} transactions restored).", {{u"n", n}});
}

QString AppLocalizationsEn::payeesTidyAndMore(int n) const {
  return renderMessage(u"…and {n} more", {{u"n", n}});
}

QString AppLocalizationsEn::payeesTidySuggestionLine(int n, const QString& transactions) const {
  return renderMessage(u"{n} payees · {transactions} transactions", {{u"n", n}, {u"transactions", transactions}});
}

QString AppLocalizationsEn::categoriesCount(int n) const {
  return renderMessage(u"{n, plural, =1{{n} category} other{{n} categories}}", {{u"n", n}});
}

QString AppLocalizationsEn::categoriesDeleteUnusedQuestion(int n) const {
  return renderMessage(
      u"{n, plural, =1{Delete the 1 category that no transaction or bill uses? It goes to the trash.} other{Delete the {n} categories that no transaction or bill uses? They go to the trash.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::categoriesDeleteUnusedResult(int n) const {
  return renderMessage(
      u"{n, plural, =0{No unused categories.} =1{1 unused category moved to trash.} other{{n} unused categories moved to trash.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::categoriesLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load categories.\n{error}", {{u"error", error}});
}

QString AppLocalizationsEn::categoriesMergeResult(const QString& from, const QString& to, int n) const {
  return renderMessage(
      u"Merged {from} into {to}. {n, plural, =0{No replacements were made.} =1{1 replacement was made.} other{{n} replacements were made.}}",
      {{u"from", from}, {u"to", to}, {u"n", n}});
}

QString AppLocalizationsEn::tagsCount(int n) const {
  return renderMessage(u"{n, plural, =1{{n} tag} other{{n} tags}}", {{u"n", n}});
}

QString AppLocalizationsEn::tagsDeleteBody(const QString& tag) const {
  return renderMessage(u"\"{tag}\" will be removed from every transaction it's assigned to. This can't be undone.",
                       {{u"tag", tag}});
}

QString AppLocalizationsEn::tagsLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load tags:\n{error}", {{u"error", error}});
}

QString AppLocalizationsEn::registerCategoryChip(const QString& category) const {
  return renderMessage(u"Category: {category}", {{u"category", category}});
}

QString AppLocalizationsEn::registerChangeCategoryTitle(int n) const {
  return renderMessage(
      u"{n, plural, =1{Change the category of 1 transaction} other{Change the category of {n} transactions}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::registerChangePayeeTitle(int n) const {
  return renderMessage(
      u"{n, plural, =1{Change the payee of 1 transaction} other{Change the payee of {n} transactions}}", {{u"n", n}});
}

QString AppLocalizationsEn::registerDuplicateNumberQuestion(const QString& number) const {
  return renderMessage(
      u"Check number {number} has already been used in one of the transactions in this account. Do you really want to use it again?",
      {{u"number", number}});
}

QString AppLocalizationsEn::registerExchangeRateViaBase(const QString& rate, const QString& base) const {
  return renderMessage(u"{rate}, worked out through {base}", {{u"rate", rate}, {u"base", base}});
}

QString AppLocalizationsEn::registerForeignSplitTransferNamed(const QString& account, const QString& action) const {
  return renderMessage(u"This is a split-transfer from \"{account}\" — edit it there ({action}).",
                       {{u"account", account}, {u"action", action}});
}

QString AppLocalizationsEn::registerLeftJoin2(const QString& a, const QString& b) const {
  return renderMessage(u"{a} or {b}", {{u"a", a}, {u"b", b}});
}

QString AppLocalizationsEn::registerLeftJoin3(const QString& a, const QString& b, const QString& c) const {
  return renderMessage(u"{a}, {b} or {c}", {{u"a", a}, {u"b", b}, {u"c", c}});
}

QString AppLocalizationsEn::registerLeftJoin4(const QString& a, const QString& b, const QString& c,
                                              const QString& d) const {
  return renderMessage(u"{a}, {b}, {c} or {d}", {{u"a", a}, {u"b", b}, {u"c", c}, {u"d", d}});
}

QString AppLocalizationsEn::registerPayeeChip(const QString& payee) const {
  return renderMessage(u"Payee: {payee}", {{u"payee", payee}});
}

QString AppLocalizationsEn::registerReconcileClearedDifference(const QString& cleared,
                                                               const QString& difference) const {
  return renderMessage(u"Cleared {cleared}   ·   Difference {difference}",
                       {{u"cleared", cleared}, {u"difference", difference}});
}

QString AppLocalizationsEn::registerReconcileStartingBalance(const QString& amount) const {
  return renderMessage(u"Starting reconciled balance: {amount}", {{u"amount", amount}});
}

QString AppLocalizationsEn::registerReconcileTransferSubtitle(const QString& text) const {
  return renderMessage(u"{text}  ·  transfer", {{u"text", text}});
}

QString AppLocalizationsEn::registerResultLine(int shown, int total, const QString& sum) const {
  return renderMessage(u"Showing {shown} of {total}   ·   Σ {sum}",
                       {{u"shown", shown}, {u"total", total}, {u"sum", sum}});
}

QString AppLocalizationsEn::registerSaveSplitTotal(const QString& sum, const QString& amount) const {
  return renderMessage(u"Split lines total {sum} but the amount is {amount}.", {{u"sum", sum}, {u"amount", amount}});
}

QString AppLocalizationsEn::registerSearchChip(const QString& text) const {
  return renderMessage(u"Search: {text}", {{u"text", text}});
}

QString AppLocalizationsEn::registerSelectionAskDelete(int selected, int marked) const {
  return renderMessage(
      u"{marked, plural, =1{1 of the {selected} selected transactions is} other{{marked} of the {selected} selected transactions are}} marked as Reconciled or Cleared, and deleting is not recommended. Delete anyway?",
      {{u"selected", selected}, {u"marked", marked}});
}

QString AppLocalizationsEn::registerSelectionAskState(int selected, int marked) const {
  return renderMessage(
      u"{marked, plural, =1{1 of the {selected} selected transactions is} other{{marked} of the {selected} selected transactions are}} marked as Reconciled, and modifications are not recommended. Change anyway?",
      {{u"selected", selected}, {u"marked", marked}});
}

QString AppLocalizationsEn::registerSelectionChanged(int n) const {
  return renderMessage(u"{n, plural, =1{1 transaction changed} other{{n} transactions changed}}", {{u"n", n}});
}

QString AppLocalizationsEn::registerSelectionChangedSome(int n, int left, const QString& reasons) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction changed} other{{n} transactions changed}}; {left, plural, =1{1 was left as it is} other{{left} were left as they are}}: {reasons}.",
      {{u"n", n}, {u"left", left}, {u"reasons", reasons}});
}

QString AppLocalizationsEn::registerSelectionMoved(int n) const {
  return renderMessage(u"{n, plural, =1{1 transaction moved} other{{n} transactions moved}}", {{u"n", n}});
}

QString AppLocalizationsEn::registerSelectionMovedSome(int n, int left, const QString& reasons) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction moved} other{{n} transactions moved}}; {left, plural, =1{1 was left where it is} other{{left} were left where they are}}: {reasons}.",
      {{u"n", n}, {u"left", left}, {u"reasons", reasons}});
}

QString AppLocalizationsEn::registerSelectionNothingDone(int n, const QString& reasons) const {
  return renderMessage(
      u"Nothing was changed. {n, plural, =1{The selected transaction was left as it is} other{All {n} selected transactions were left as they are}}: {reasons}.",
      {{u"n", n}, {u"reasons", reasons}});
}

QString AppLocalizationsEn::registerSelectionNothingDoneSome(int left, int already, const QString& reasons) const {
  return renderMessage(
      u"Nothing was changed. {already, plural, =1{1 transaction already was as asked} other{{already} transactions already were as asked}}, and {left, plural, =1{1 was left as it is} other{{left} were left as they are}}: {reasons}.",
      {{u"left", left}, {u"already", already}, {u"reasons", reasons}});
}

QString AppLocalizationsEn::registerSelectionPasted(int n) const {
  return renderMessage(u"{n, plural, =1{1 transaction pasted} other{{n} transactions pasted}}", {{u"n", n}});
}

QString AppLocalizationsEn::registerSelectionPastedSome(int n, int left, const QString& reasons) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction pasted} other{{n} transactions pasted}}; {left, plural, =1{1 was left out} other{{left} were left out}}: {reasons}.",
      {{u"n", n}, {u"left", left}, {u"reasons", reasons}});
}

QString AppLocalizationsEn::registerSelectionStatus(int n, const QString& sum) const {
  return renderMessage(u"{n} selected   ·   sum {sum}", {{u"n", n}, {u"sum", sum}});
}

QString AppLocalizationsEn::registerSelectionTrashed(int n) const {
  return renderMessage(u"{n, plural, =1{1 transaction moved to trash} other{{n} transactions moved to trash}}",
                       {{u"n", n}});
}

QString AppLocalizationsEn::registerSelectionTrashedSome(int n, int left, const QString& reasons) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction moved to trash} other{{n} transactions moved to trash}}; {left, plural, =1{1 was left as it is} other{{left} were left as they are}}: {reasons}.",
      {{u"n", n}, {u"left", left}, {u"reasons", reasons}});
}

QString AppLocalizationsEn::registerSplitLineTransfer(const QString& account) const {
  return renderMessage(u"Transfer → {account}", {{u"account", account}});
}

QString AppLocalizationsEn::registerSplitRemaining(const QString& amount) const {
  return renderMessage(u"Remaining: {amount}", {{u"amount", amount}});
}

QString AppLocalizationsEn::registerSummaryTooltip(const QString& reconciled, const QString& cleared,
                                                   const QString& uncleared, const QString& imported) const {
  return renderMessage(
      u"Reconciled  {reconciled}\nCleared       {cleared}\nUncleared    {uncleared}\nImported      {imported}",
      {{u"reconciled", reconciled}, {u"cleared", cleared}, {u"uncleared", uncleared}, {u"imported", imported}});
}

QString AppLocalizationsEn::registerTagsChip(const QString& tags) const {
  return renderMessage(u"Tags: {tags}", {{u"tags", tags}});
}

QString AppLocalizationsEn::registerTransferAmountRequiredNamed(const QString& account, const QString& currency) const {
  return renderMessage(u"Required: the amount {account} receives, in {currency}",
                       {{u"account", account}, {u"currency", currency}});
}

QString AppLocalizationsEn::registerTransferAmountRequiredUnnamed(const QString& currency) const {
  return renderMessage(u"Required: the amount the other account receives, in {currency}", {{u"currency", currency}});
}

QString AppLocalizationsEn::registerTransferFrom(const QString& account) const {
  return renderMessage(u"Transfer from {account}", {{u"account", account}});
}

QString AppLocalizationsEn::registerTransferTo(const QString& account) const {
  return renderMessage(u"Transfer to {account}", {{u"account", account}});
}

QString AppLocalizationsEn::registerUndoNotPutBack(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction was not put back: it changed after this action.} other{{n} transactions were not put back: they changed after this action.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::amountTwoReadingsMessage(const QString& text, const QString& readingA,
                                                     const QString& readingB) const {
  return renderMessage(u"{text} can be read two ways. Type {readingA} or {readingB}.",
                       {{u"text", text}, {u"readingA", readingA}, {u"readingB", readingB}});
}

}  // namespace pv
