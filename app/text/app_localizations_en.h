// The English catalogue, the only one the application ships. Holds no
// state besides its locale name; any two instances are interchangeable.
#pragma once

#include "app/text/app_localizations.h"

namespace pv {

class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}

  [[nodiscard]] QString dashIncomeThisMonth() const override;
  [[nodiscard]] QString dashMixedCurrencies() const override;
  [[nodiscard]] QString dashMixedCurrenciesConverted() const override;
  [[nodiscard]] QString dashNetThisMonth() const override;
  [[nodiscard]] QString dashNetWorth() const override;
  [[nodiscard]] QString dashSpendingThisMonth() const override;
  [[nodiscard]] QString payeesTidyBack() const override;
  [[nodiscard]] QString payeesTidyNothing() const override;
  [[nodiscard]] QString payeesTidySuggestionsHelp() const override;
  [[nodiscard]] QString payeesTidySuggestionsTitle() const override;
  [[nodiscard]] QString payeesTidyTickAll() const override;
  [[nodiscard]] QString payeesTidyUntickAll() const override;
  [[nodiscard]] QString portfolioAllocationSemanticsByAccount() const override;
  [[nodiscard]] QString portfolioAllocationSemanticsByInvestment() const override;
  [[nodiscard]] QString portfolioAllocationSemanticsByType() const override;
  [[nodiscard]] QString portfolioAllocationTooFew() const override;
  [[nodiscard]] QString portfolioConvertedToBase() const override;
  [[nodiscard]] QString portfolioHideSoldOut() const override;
  [[nodiscard]] QString portfolioHoldingsHeading() const override;
  [[nodiscard]] QString portfolioWatchlistHeading() const override;
  [[nodiscard]] QString registerSplitLineAdd() const override;
  [[nodiscard]] QString reportsFavoriteOrganizeLink() const override;
  [[nodiscard]] QString reportsFavoritesHeading() const override;

  [[nodiscard]] QString commonAgoDays(int n) const override;
  [[nodiscard]] QString commonAgoHours(int n) const override;
  [[nodiscard]] QString commonAgoMinutes(int n) const override;
  [[nodiscard]] QString commonAgoMonths(int n) const override;
  [[nodiscard]] QString commonAgoWeeks(int n) const override;
  [[nodiscard]] QString commonAgoYears(int n) const override;

  [[nodiscard]] QString shellBackupLabel(const QString& when) const override;
  [[nodiscard]] QString shellDetachDuplicateBody(const QString& path) const override;
  [[nodiscard]] QString shellHideReconciledOff(const QString& account) const override;
  [[nodiscard]] QString shellPortfolioLabel(const QString& name) const override;
  [[nodiscard]] QString shellSavedCopy(const QString& path) const override;
  [[nodiscard]] QString shellScheduledPosted(int n) const override;
  [[nodiscard]] QString shellSearchMore(int n) const override;
  [[nodiscard]] QString shellSearchNoResults(const QString& query) const override;
  [[nodiscard]] QString shellUpdateReady(const QString& version) const override;
  [[nodiscard]] QString shellWelcomeTransactions(int n) const override;

  [[nodiscard]] QString aboutSubtitleVersion(const QString& version) const override;
  [[nodiscard]] QString aboutSubtitleVersionBeta(const QString& version) const override;
  [[nodiscard]] QString aboutUpdateReadyTooltip(const QString& version) const override;

  [[nodiscard]] QString onboardingSampleLoadFailed(const QString& error) const override;
  [[nodiscard]] QString onboardingTourStepTitle(int step, int total, const QString& title) const override;

  [[nodiscard]] QString accountsAvailableLine(const QString& amount) const override;
  [[nodiscard]] QString accountsCashLine(const QString& amount) const override;
  [[nodiscard]] QString accountsCollapseSection(const QString& section) const override;
  [[nodiscard]] QString accountsCount(int n) const override;
  [[nodiscard]] QString accountsCurrencyChangeBody(const QString& account, const QString& newCurrency,
                                                   const QString& oldCurrency, int n,
                                                   const QString& newCode) const override;
  [[nodiscard]] QString accountsDeleteGroupQuestion(const QString& group, const QString& fallbackGroup) const override;
  [[nodiscard]] QString accountsExpandSection(const QString& section) const override;
  [[nodiscard]] QString accountsExportFailed(const QString& error) const override;
  [[nodiscard]] QString accountsFormNameExists(const QString& name) const override;
  [[nodiscard]] QString accountsGroupByPill(const QString& field) const override;
  [[nodiscard]] QString accountsIncompleteRate(const QString& currencies) const override;
  [[nodiscard]] QString accountsLoadFailed(const QString& error) const override;
  [[nodiscard]] QString accountsMovedToTrash(const QString& name) const override;
  [[nodiscard]] QString accountsNoMatch(const QString& query) const override;
  [[nodiscard]] QString accountsOpenLoginFailed(const QString& target) const override;
  [[nodiscard]] QString accountsRenameFormulas(int n, const QString& oldName, const QString& newName) const override;
  [[nodiscard]] QString accountsRenameFormulasQuote(int n, const QString& name) const override;
  [[nodiscard]] QString accountsSaveFailed(const QString& error) const override;
  [[nodiscard]] QString accountsSortByPill(const QString& field) const override;

  [[nodiscard]] QString banksCount(int n) const override;
  [[nodiscard]] QString banksDeleteUnusedQuestion(int n) const override;
  [[nodiscard]] QString banksDeleteUnusedResult(int n) const override;
  [[nodiscard]] QString banksDetailBankNumber(const QString& number) const override;
  [[nodiscard]] QString banksDetailSwift(const QString& code) const override;
  [[nodiscard]] QString banksDetailTransferCode(const QString& code) const override;
  [[nodiscard]] QString banksInUseRefusal(const QString& account) const override;
  [[nodiscard]] QString banksInUseRefusalMore(const QString& account, int n) const override;
  [[nodiscard]] QString banksLoadFailed(const QString& error) const override;

  [[nodiscard]] QString payeesCount(int n) const override;
  [[nodiscard]] QString payeesDefaultCategoryLine(const QString& category) const override;
  [[nodiscard]] QString payeesDefaultCategoryTitle(const QString& payee) const override;
  [[nodiscard]] QString payeesDeleteUnusedQuestion(int n) const override;
  [[nodiscard]] QString payeesDeleteUnusedResult(int n) const override;
  [[nodiscard]] QString payeesLoadFailed(const QString& error) const override;
  [[nodiscard]] QString payeesMergeManyResult(int merged, const QString& target, int n) const override;
  [[nodiscard]] QString payeesTidyApplyFailed(const QString& error) const override;
  [[nodiscard]] QString payeesTidyBackTicked(int n) const override;
  [[nodiscard]] QString payeesTidyDone(const QString& before, const QString& after) const override;
  [[nodiscard]] QString payeesTidyDoneBody(const QString& n) const override;
  [[nodiscard]] QString payeesTidyGroupLine(int payees, int transactions,
                                            const QString& transactionsText) const override;
  [[nodiscard]] QString payeesTidyGroupLineLarge(int payees, int transactions,
                                                 const QString& transactionsText) const override;
  [[nodiscard]] QString payeesTidyLast(const QString& date, const QString& before, const QString& after) const override;
  [[nodiscard]] QString payeesTidyLoadFailed(const QString& error) const override;
  [[nodiscard]] QString payeesTidyMorePayees(const QString& n) const override;
  [[nodiscard]] QString payeesTidyReview(int n) const override;
  [[nodiscard]] QString payeesTidySummary(const QString& before, const QString& after) const override;
  [[nodiscard]] QString payeesTidyUndoFailed(const QString& error) const override;
  [[nodiscard]] QString payeesTidyUndone(int n) const override;
  [[nodiscard]] QString payeesTidyAndMore(int n) const override;
  [[nodiscard]] QString payeesTidySuggestionLine(int n, const QString& transactions) const override;

  [[nodiscard]] QString categoriesCount(int n) const override;
  [[nodiscard]] QString categoriesDeleteUnusedQuestion(int n) const override;
  [[nodiscard]] QString categoriesDeleteUnusedResult(int n) const override;
  [[nodiscard]] QString categoriesLoadFailed(const QString& error) const override;
  [[nodiscard]] QString categoriesMergeResult(const QString& from, const QString& to, int n) const override;

  [[nodiscard]] QString tagsCount(int n) const override;
  [[nodiscard]] QString tagsDeleteBody(const QString& tag) const override;
  [[nodiscard]] QString tagsLoadFailed(const QString& error) const override;

  [[nodiscard]] QString registerCategoryChip(const QString& category) const override;
  [[nodiscard]] QString registerChangeCategoryTitle(int n) const override;
  [[nodiscard]] QString registerChangePayeeTitle(int n) const override;
  [[nodiscard]] QString registerDuplicateNumberQuestion(const QString& number) const override;
  [[nodiscard]] QString registerExchangeRateViaBase(const QString& rate, const QString& base) const override;
  [[nodiscard]] QString registerForeignSplitTransferNamed(const QString& account, const QString& action) const override;
  [[nodiscard]] QString registerLeftJoin2(const QString& a, const QString& b) const override;
  [[nodiscard]] QString registerLeftJoin3(const QString& a, const QString& b, const QString& c) const override;
  [[nodiscard]] QString registerLeftJoin4(const QString& a, const QString& b, const QString& c,
                                          const QString& d) const override;
  [[nodiscard]] QString registerPayeeChip(const QString& payee) const override;
  [[nodiscard]] QString registerReconcileClearedDifference(const QString& cleared,
                                                           const QString& difference) const override;
  [[nodiscard]] QString registerReconcileStartingBalance(const QString& amount) const override;
  [[nodiscard]] QString registerReconcileTransferSubtitle(const QString& text) const override;
  [[nodiscard]] QString registerResultLine(int shown, int total, const QString& sum) const override;
  [[nodiscard]] QString registerSaveSplitTotal(const QString& sum, const QString& amount) const override;
  [[nodiscard]] QString registerSearchChip(const QString& text) const override;
  [[nodiscard]] QString registerSelectionAskDelete(int selected, int marked) const override;
  [[nodiscard]] QString registerSelectionAskState(int selected, int marked) const override;
  [[nodiscard]] QString registerSelectionChanged(int n) const override;
  [[nodiscard]] QString registerSelectionChangedSome(int n, int left, const QString& reasons) const override;
  [[nodiscard]] QString registerSelectionMoved(int n) const override;
  [[nodiscard]] QString registerSelectionMovedSome(int n, int left, const QString& reasons) const override;
  [[nodiscard]] QString registerSelectionNothingDone(int n, const QString& reasons) const override;
  [[nodiscard]] QString registerSelectionNothingDoneSome(int left, int already, const QString& reasons) const override;
  [[nodiscard]] QString registerSelectionPasted(int n) const override;
  [[nodiscard]] QString registerSelectionPastedSome(int n, int left, const QString& reasons) const override;
  [[nodiscard]] QString registerSelectionStatus(int n, const QString& sum) const override;
  [[nodiscard]] QString registerSelectionTrashed(int n) const override;
  [[nodiscard]] QString registerSelectionTrashedSome(int n, int left, const QString& reasons) const override;
  [[nodiscard]] QString registerSplitLineTransfer(const QString& account) const override;
  [[nodiscard]] QString registerSplitRemaining(const QString& amount) const override;
  [[nodiscard]] QString registerSummaryTooltip(const QString& reconciled, const QString& cleared,
                                               const QString& uncleared, const QString& imported) const override;
  [[nodiscard]] QString registerTagsChip(const QString& tags) const override;
  [[nodiscard]] QString registerTransferAmountRequiredNamed(const QString& account,
                                                            const QString& currency) const override;
  [[nodiscard]] QString registerTransferAmountRequiredUnnamed(const QString& currency) const override;
  [[nodiscard]] QString registerTransferFrom(const QString& account) const override;
  [[nodiscard]] QString registerTransferTo(const QString& account) const override;
  [[nodiscard]] QString registerUndoNotPutBack(int n) const override;

  [[nodiscard]] QString amountTwoReadingsMessage(const QString& text, const QString& readingA,
                                                 const QString& readingB) const override;

  [[nodiscard]] QString scheduleCalendarMore(int n) const override;
  [[nodiscard]] QString scheduleCount(int n) const override;
  [[nodiscard]] QString scheduleEnterQuestion(const QString& changed) const override;
  [[nodiscard]] QString scheduleFormulaFromFormula(const QString& amount) const override;
  [[nodiscard]] QString scheduleFormulaHeld(const QString& schedule, const QString& reason) const override;
  [[nodiscard]] QString scheduleFormulaPostRefused(const QString& schedule, const QString& reason) const override;
  [[nodiscard]] QString scheduleFormulaReasonAmbiguousAccount(const QString& name) const override;
  [[nodiscard]] QString scheduleFormulaReasonBadDate(const QString& text) const override;
  [[nodiscard]] QString scheduleFormulaReasonOtherCurrency(const QString& account) const override;
  [[nodiscard]] QString scheduleFormulaReasonUnknownAccount(const QString& name) const override;
  [[nodiscard]] QString scheduleLoadFailed(const QString& error) const override;
  [[nodiscard]] QString scheduleNotPostedZero(const QString& schedule, const QString& date) const override;
  [[nodiscard]] QString scheduleOverdueDays(int n) const override;
  [[nodiscard]] QString schedulePaymentsLeft(int n) const override;
  [[nodiscard]] QString scheduleRefusedNoOccurrence(const QString& basis, const QString& date) const override;
  [[nodiscard]] QString scheduleStartDate(const QString& date) const override;

  [[nodiscard]] QString dashBudgetSemantics(const QString& category) const override;
  [[nodiscard]] QString dashConvertedTo(const QString& currency) const override;
  [[nodiscard]] QString dashDueInDays(int n) const override;
  [[nodiscard]] QString dashError(const QString& error) const override;
  [[nodiscard]] QString dashGoalsMore(int n) const override;
  [[nodiscard]] QString dashTransferTo(const QString& account) const override;

  [[nodiscard]] QString goalsDebtLine(const QString& detail) const override;
  [[nodiscard]] QString goalsProgressLine(int percent, const QString& status, const QString& hasDate,
                                          const QString& date) const override;
  [[nodiscard]] QString goalsSaveFailed(const QString& error) const override;
  [[nodiscard]] QString goalsSavingsLine(const QString& detail) const override;
  [[nodiscard]] QString goalsTargetDate(const QString& date) const override;

  [[nodiscard]] QString portfolioChangeToday(const QString& change, const QString& percent) const override;
  [[nodiscard]] QString portfolioCostBasis(const QString& amount) const override;
  [[nodiscard]] QString portfolioNoMatch(const QString& symbol) const override;
  [[nodiscard]] QString portfolioOpenOn(const QString& site) const override;
  [[nodiscard]] QString portfolioPriceAsOf(const QString& date) const override;
  [[nodiscard]] QString portfolioQuotesNoSource(int n, const QString& exchanges) const override;
  [[nodiscard]] QString portfolioQuotesUpdated(int done, int total) const override;
  [[nodiscard]] QString portfolioSharesAtPrice(const QString& shares, const QString& price) const override;
  [[nodiscard]] QString portfolioSharesCount(const QString& shares) const override;
  [[nodiscard]] QString portfolioTradeDate(const QString& date) const override;

  [[nodiscard]] QString tradeCashDebitedLabel(const QString& currency) const override;
  [[nodiscard]] QString tradeCashNoRate(const QString& from, const QString& to) const override;
  [[nodiscard]] QString tradeCashRateNote(const QString& from, const QString& rate, const QString& to) const override;
  [[nodiscard]] QString tradeCashReceivedLabel(const QString& currency) const override;
  [[nodiscard]] QString tradeEnterInSecurityCurrency(const QString& currency) const override;
  [[nodiscard]] QString tradePricedIn(const QString& security, const QString& currency,
                                      const QString& accountCurrency) const override;
  [[nodiscard]] QString tradeTotal(const QString& amount) const override;

  [[nodiscard]] QString fxConvertedOneToOneMessage(const QString& currency) const override;
  [[nodiscard]] QString fxCountedAtCostMessage(const QString& currency) const override;

  [[nodiscard]] QString reportsFilterCountCaption(const QString& caption, int n) const override;
  [[nodiscard]] QString reportsFilterLine(const QString& filters) const override;

  [[nodiscard]] QString settingsBackupLast(const QString& when, const QString& reason) const override;
  [[nodiscard]] QString settingsBackupReasonPreDowngrade(const QString& n) const override;
  [[nodiscard]] QString settingsBackupReasonPreMigration(const QString& n) const override;
  [[nodiscard]] QString settingsCurrencyLastUpdated(const QString& when) const override;
  [[nodiscard]] QString settingsDateFormatAutomaticLine(const QString& sample) const override;
  [[nodiscard]] QString settingsFutureBillsMonths(int n) const override;
  [[nodiscard]] QString settingsFutureBillsYears(int n) const override;
  [[nodiscard]] QString settingsNumberFormatAutomaticLine(const QString& sample) const override;
  [[nodiscard]] QString settingsRatesCodeIso(const QString& code) const override;
  [[nodiscard]] QString settingsRatesCodeStandard(const QString& code) const override;
  [[nodiscard]] QString settingsRatesCodeTaken(const QString& code) const override;
  [[nodiscard]] QString settingsRatesCurrencyTitle(const QString& code, const QString& name,
                                                   const QString& custom) const override;
  [[nodiscard]] QString settingsRatesDirection(const QString& from, const QString& to) const override;
  [[nodiscard]] QString settingsRatesInUseLine(const QString& a, const QString& b) const override;
  [[nodiscard]] QString settingsRatesLine(const QString& code, const QString& rate, const QString& base) const override;
  [[nodiscard]] QString settingsRatesNothingToConvert(const QString& base) const override;
  [[nodiscard]] QString settingsRatesPrefix(const QString& code) const override;
  [[nodiscard]] QString settingsRatesRowSubtitle(const QString& date, const QString& source,
                                                 const QString& inUse) const override;
  [[nodiscard]] QString settingsRatesSaveFailed(const QString& error) const override;
  [[nodiscard]] QString settingsRatesUpdated(int done, int total, const QString& date, int kept) const override;
  [[nodiscard]] QString settingsRestoreBody(const QString& date, const QString& reason) const override;
  [[nodiscard]] QString settingsRestoreFailed(const QString& error) const override;
  [[nodiscard]] QString settingsStaleContainers(int n) const override;
  [[nodiscard]] QString settingsThemeResetSubtitle(const QString& preset, const QString& mode) const override;
  [[nodiscard]] QString settingsUpdateReadyOnRestart(const QString& version) const override;

  [[nodiscard]] QString syncAutoLastSynced(const QString& when) const override;
  [[nodiscard]] QString syncAutoWaiting(int n) const override;
  [[nodiscard]] QString syncChangesTooLarge(int n) const override;
  [[nodiscard]] QString syncChildrenTooLarge(int n) const override;
  [[nodiscard]] QString syncRefusedNotice(int n) const override;

  [[nodiscard]] QString splitsClaimLinked(const QString& name) const override;
  [[nodiscard]] QString splitsInviteCopied(const QString& name) const override;
  [[nodiscard]] QString splitsLoadFailed(const QString& error) const override;
  [[nodiscard]] QString splitsSharedTitle(const QString& name) const override;

  [[nodiscard]] QString archiveConfirmBody(int n) const override;
  [[nodiscard]] QString archiveReplaceBody(const QString& name) const override;
  [[nodiscard]] QString archiveResultArchived(int n, const QString& file) const override;
  [[nodiscard]] QString archiveResultRemoved(int n, const QString& file) const override;

  [[nodiscard]] QString doctorDatesCorrected(int n) const override;
  [[nodiscard]] QString doctorDatesNotTold(int n) const override;
  [[nodiscard]] QString doctorDatesNowKept(int n) const override;
  [[nodiscard]] QString doctorScheduleMisimported(const QString& schedule, const QString& nowKind,
                                                  const QString& nowPeriod, const QString& fileKind,
                                                  const QString& filePeriod, const QString& fileHasTransfer,
                                                  const QString& fileTransferAccount, const QString& fileHasCount,
                                                  int fileCount, const QString& atLeast, int posted) const override;
  [[nodiscard]] QString doctorScheduleMisimportedOther(const QString& schedule, const QString& missing,
                                                       const QString& transferAccount, int count,
                                                       const QString& atLeast, int posted) const override;
  [[nodiscard]] QString doctorSourcesCorrected(int n) const override;
  [[nodiscard]] QString doctorSplitSignsCorrected(int n) const override;

  [[nodiscard]] QString pvkEndsEarly(int part, int total) const override;
  [[nodiscard]] QString pvkUnknownDates(int n) const override;

  [[nodiscard]] QString importUnknownFileType(const QString& extension) const override;

  [[nodiscard]] QString numberFormatNoticeChanged(const QString& oldSample, const QString& newSample) const override;

  [[nodiscard]] QString widgetsPortfolioOnly(const QString& portfolio) const override;
  [[nodiscard]] QString widgetsTrashConfirmBody(const QString& name) const override;
  [[nodiscard]] QString widgetsTrashDeleteFailedBody(const QString& name) const override;

  [[nodiscard]] QString helpButtonTooltip(const QString& topic) const override;

  // app_localizations_en_home.cpp
  [[nodiscard]] QString homeCardSummary() const override;
  [[nodiscard]] QString homeCardAccounts() const override;
  [[nodiscard]] QString homeCardCashFlow() const override;
  [[nodiscard]] QString homeCardRecent() const override;
  [[nodiscard]] QString homeCardNetWorthTrend() const override;
  [[nodiscard]] QString homeCardGoals() const override;
  [[nodiscard]] QString homeCardBudgetGoals() const override;
  [[nodiscard]] QString homeCardForecast() const override;
  [[nodiscard]] QString homeCardUpcoming() const override;
};

}  // namespace pv
