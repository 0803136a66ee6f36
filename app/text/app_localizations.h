// The message catalogue: every text the application shows. One member per
// message; a message with arguments takes them in a fixed order and returns
// the finished text. Members are side-effect-free functions of their
// arguments, so a catalogue is immutable and safe to share.
#pragma once

#include <QString>
#include <memory>

class QLocale;
class QObject;

namespace pv {

class AppLocalizations {
 public:
  explicit AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // The canonical locale name of the catalogue: "en" for the English one.
  [[nodiscard]] const QString& localeName() const noexcept { return localeName_; }

  // Integer arguments are inserted as plain digits; pass a formatted text
  // where group marks are wanted. Yes/no selects (atLeast, custom, hasDate,
  // inUse, fileHas...) take "yes" for yes and any other text for no.

  [[nodiscard]] virtual QString dashIncomeThisMonth() const = 0;
  [[nodiscard]] virtual QString dashMixedCurrencies() const = 0;
  [[nodiscard]] virtual QString dashMixedCurrenciesConverted() const = 0;
  [[nodiscard]] virtual QString dashNetThisMonth() const = 0;
  [[nodiscard]] virtual QString dashNetWorth() const = 0;
  [[nodiscard]] virtual QString dashSpendingThisMonth() const = 0;
  [[nodiscard]] virtual QString payeesTidyBack() const = 0;
  [[nodiscard]] virtual QString payeesTidyNothing() const = 0;
  [[nodiscard]] virtual QString payeesTidySuggestionsHelp() const = 0;
  [[nodiscard]] virtual QString payeesTidySuggestionsTitle() const = 0;
  [[nodiscard]] virtual QString payeesTidyTickAll() const = 0;
  [[nodiscard]] virtual QString payeesTidyUntickAll() const = 0;
  [[nodiscard]] virtual QString portfolioAllocationSemanticsByAccount() const = 0;
  [[nodiscard]] virtual QString portfolioAllocationSemanticsByInvestment() const = 0;
  [[nodiscard]] virtual QString portfolioAllocationSemanticsByType() const = 0;
  [[nodiscard]] virtual QString portfolioAllocationTooFew() const = 0;
  [[nodiscard]] virtual QString portfolioConvertedToBase() const = 0;
  [[nodiscard]] virtual QString portfolioHideSoldOut() const = 0;
  [[nodiscard]] virtual QString portfolioHoldingsHeading() const = 0;
  [[nodiscard]] virtual QString portfolioWatchlistHeading() const = 0;
  [[nodiscard]] virtual QString registerSplitLineAdd() const = 0;
  [[nodiscard]] virtual QString reportsFavoriteOrganizeLink() const = 0;
  [[nodiscard]] virtual QString reportsFavoritesHeading() const = 0;

  [[nodiscard]] virtual QString commonAgoDays(int n) const = 0;
  [[nodiscard]] virtual QString commonAgoHours(int n) const = 0;
  [[nodiscard]] virtual QString commonAgoMinutes(int n) const = 0;
  [[nodiscard]] virtual QString commonAgoMonths(int n) const = 0;
  [[nodiscard]] virtual QString commonAgoWeeks(int n) const = 0;
  [[nodiscard]] virtual QString commonAgoYears(int n) const = 0;

  [[nodiscard]] virtual QString shellBackupLabel(const QString& when) const = 0;
  [[nodiscard]] virtual QString shellDetachDuplicateBody(const QString& path) const = 0;
  [[nodiscard]] virtual QString shellHideReconciledOff(const QString& account) const = 0;
  [[nodiscard]] virtual QString shellPortfolioLabel(const QString& name) const = 0;
  [[nodiscard]] virtual QString shellSavedCopy(const QString& path) const = 0;
  [[nodiscard]] virtual QString shellScheduledPosted(int n) const = 0;
  [[nodiscard]] virtual QString shellSearchMore(int n) const = 0;
  [[nodiscard]] virtual QString shellSearchNoResults(const QString& query) const = 0;
  [[nodiscard]] virtual QString shellUpdateReady(const QString& version) const = 0;
  [[nodiscard]] virtual QString shellWelcomeTransactions(int n) const = 0;

  [[nodiscard]] virtual QString aboutSubtitleVersion(const QString& version) const = 0;
  [[nodiscard]] virtual QString aboutSubtitleVersionBeta(const QString& version) const = 0;
  [[nodiscard]] virtual QString aboutUpdateReadyTooltip(const QString& version) const = 0;

  [[nodiscard]] virtual QString onboardingSampleLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString onboardingTourStepTitle(int step, int total, const QString& title) const = 0;

  [[nodiscard]] virtual QString accountsAvailableLine(const QString& amount) const = 0;
  [[nodiscard]] virtual QString accountsCashLine(const QString& amount) const = 0;
  [[nodiscard]] virtual QString accountsCollapseSection(const QString& section) const = 0;
  [[nodiscard]] virtual QString accountsCount(int n) const = 0;
  [[nodiscard]] virtual QString accountsCurrencyChangeBody(const QString& account, const QString& newCurrency,
                                                           const QString& oldCurrency, int n,
                                                           const QString& newCode) const = 0;
  [[nodiscard]] virtual QString accountsDeleteGroupQuestion(const QString& group,
                                                            const QString& fallbackGroup) const = 0;
  [[nodiscard]] virtual QString accountsExpandSection(const QString& section) const = 0;
  [[nodiscard]] virtual QString accountsExportFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString accountsFormNameExists(const QString& name) const = 0;
  [[nodiscard]] virtual QString accountsGroupByPill(const QString& field) const = 0;
  [[nodiscard]] virtual QString accountsIncompleteRate(const QString& currencies) const = 0;
  [[nodiscard]] virtual QString accountsLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString accountsMovedToTrash(const QString& name) const = 0;
  [[nodiscard]] virtual QString accountsNoMatch(const QString& query) const = 0;
  [[nodiscard]] virtual QString accountsOpenLoginFailed(const QString& target) const = 0;
  [[nodiscard]] virtual QString accountsRenameFormulas(int n, const QString& oldName, const QString& newName) const = 0;
  [[nodiscard]] virtual QString accountsRenameFormulasQuote(int n, const QString& name) const = 0;
  [[nodiscard]] virtual QString accountsSaveFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString accountsSortByPill(const QString& field) const = 0;

  [[nodiscard]] virtual QString banksCount(int n) const = 0;
  [[nodiscard]] virtual QString banksDeleteUnusedQuestion(int n) const = 0;
  [[nodiscard]] virtual QString banksDeleteUnusedResult(int n) const = 0;
  [[nodiscard]] virtual QString banksDetailBankNumber(const QString& number) const = 0;
  [[nodiscard]] virtual QString banksDetailSwift(const QString& code) const = 0;
  [[nodiscard]] virtual QString banksDetailTransferCode(const QString& code) const = 0;
  [[nodiscard]] virtual QString banksInUseRefusal(const QString& account) const = 0;
  [[nodiscard]] virtual QString banksInUseRefusalMore(const QString& account, int n) const = 0;
  [[nodiscard]] virtual QString banksLoadFailed(const QString& error) const = 0;

  [[nodiscard]] virtual QString payeesCount(int n) const = 0;
  [[nodiscard]] virtual QString payeesDefaultCategoryLine(const QString& category) const = 0;
  [[nodiscard]] virtual QString payeesDefaultCategoryTitle(const QString& payee) const = 0;
  [[nodiscard]] virtual QString payeesDeleteUnusedQuestion(int n) const = 0;
  [[nodiscard]] virtual QString payeesDeleteUnusedResult(int n) const = 0;
  [[nodiscard]] virtual QString payeesLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString payeesMergeManyResult(int merged, const QString& target, int n) const = 0;
  [[nodiscard]] virtual QString payeesTidyApplyFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString payeesTidyBackTicked(int n) const = 0;
  [[nodiscard]] virtual QString payeesTidyDone(const QString& before, const QString& after) const = 0;
  [[nodiscard]] virtual QString payeesTidyDoneBody(const QString& n) const = 0;
  [[nodiscard]] virtual QString payeesTidyGroupLine(int payees, int transactions,
                                                    const QString& transactionsText) const = 0;
  [[nodiscard]] virtual QString payeesTidyGroupLineLarge(int payees, int transactions,
                                                         const QString& transactionsText) const = 0;
  [[nodiscard]] virtual QString payeesTidyLast(const QString& date, const QString& before,
                                               const QString& after) const = 0;
  [[nodiscard]] virtual QString payeesTidyLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString payeesTidyMorePayees(const QString& n) const = 0;
  [[nodiscard]] virtual QString payeesTidyReview(int n) const = 0;
  [[nodiscard]] virtual QString payeesTidySummary(const QString& before, const QString& after) const = 0;
  [[nodiscard]] virtual QString payeesTidyUndoFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString payeesTidyUndone(int n) const = 0;
  [[nodiscard]] virtual QString payeesTidyAndMore(int n) const = 0;
  [[nodiscard]] virtual QString payeesTidySuggestionLine(int n, const QString& transactions) const = 0;

  [[nodiscard]] virtual QString categoriesCount(int n) const = 0;
  [[nodiscard]] virtual QString categoriesDeleteUnusedQuestion(int n) const = 0;
  [[nodiscard]] virtual QString categoriesDeleteUnusedResult(int n) const = 0;
  [[nodiscard]] virtual QString categoriesLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString categoriesMergeResult(const QString& from, const QString& to, int n) const = 0;

  [[nodiscard]] virtual QString tagsCount(int n) const = 0;
  [[nodiscard]] virtual QString tagsDeleteBody(const QString& tag) const = 0;
  [[nodiscard]] virtual QString tagsLoadFailed(const QString& error) const = 0;

  [[nodiscard]] virtual QString registerCategoryChip(const QString& category) const = 0;
  [[nodiscard]] virtual QString registerChangeCategoryTitle(int n) const = 0;
  [[nodiscard]] virtual QString registerChangePayeeTitle(int n) const = 0;
  [[nodiscard]] virtual QString registerDuplicateNumberQuestion(const QString& number) const = 0;
  [[nodiscard]] virtual QString registerExchangeRateViaBase(const QString& rate, const QString& base) const = 0;
  [[nodiscard]] virtual QString registerForeignSplitTransferNamed(const QString& account,
                                                                  const QString& action) const = 0;
  [[nodiscard]] virtual QString registerLeftJoin2(const QString& a, const QString& b) const = 0;
  [[nodiscard]] virtual QString registerLeftJoin3(const QString& a, const QString& b, const QString& c) const = 0;
  [[nodiscard]] virtual QString registerLeftJoin4(const QString& a, const QString& b, const QString& c,
                                                  const QString& d) const = 0;
  [[nodiscard]] virtual QString registerPayeeChip(const QString& payee) const = 0;
  [[nodiscard]] virtual QString registerReconcileClearedDifference(const QString& cleared,
                                                                   const QString& difference) const = 0;
  [[nodiscard]] virtual QString registerReconcileStartingBalance(const QString& amount) const = 0;
  [[nodiscard]] virtual QString registerReconcileTransferSubtitle(const QString& text) const = 0;
  [[nodiscard]] virtual QString registerResultLine(int shown, int total, const QString& sum) const = 0;
  [[nodiscard]] virtual QString registerSaveSplitTotal(const QString& sum, const QString& amount) const = 0;
  [[nodiscard]] virtual QString registerSearchChip(const QString& text) const = 0;
  [[nodiscard]] virtual QString registerSelectionAskDelete(int selected, int marked) const = 0;
  [[nodiscard]] virtual QString registerSelectionAskState(int selected, int marked) const = 0;
  [[nodiscard]] virtual QString registerSelectionChanged(int n) const = 0;
  [[nodiscard]] virtual QString registerSelectionChangedSome(int n, int left, const QString& reasons) const = 0;
  [[nodiscard]] virtual QString registerSelectionMoved(int n) const = 0;
  [[nodiscard]] virtual QString registerSelectionMovedSome(int n, int left, const QString& reasons) const = 0;
  [[nodiscard]] virtual QString registerSelectionNothingDone(int n, const QString& reasons) const = 0;
  [[nodiscard]] virtual QString registerSelectionNothingDoneSome(int left, int already,
                                                                 const QString& reasons) const = 0;
  [[nodiscard]] virtual QString registerSelectionPasted(int n) const = 0;
  [[nodiscard]] virtual QString registerSelectionPastedSome(int n, int left, const QString& reasons) const = 0;
  [[nodiscard]] virtual QString registerSelectionStatus(int n, const QString& sum) const = 0;
  [[nodiscard]] virtual QString registerSelectionTrashed(int n) const = 0;
  [[nodiscard]] virtual QString registerSelectionTrashedSome(int n, int left, const QString& reasons) const = 0;
  [[nodiscard]] virtual QString registerSplitLineTransfer(const QString& account) const = 0;
  [[nodiscard]] virtual QString registerSplitRemaining(const QString& amount) const = 0;
  [[nodiscard]] virtual QString registerSummaryTooltip(const QString& reconciled, const QString& cleared,
                                                       const QString& uncleared, const QString& imported) const = 0;
  [[nodiscard]] virtual QString registerTagsChip(const QString& tags) const = 0;
  [[nodiscard]] virtual QString registerTransferAmountRequiredNamed(const QString& account,
                                                                    const QString& currency) const = 0;
  [[nodiscard]] virtual QString registerTransferAmountRequiredUnnamed(const QString& currency) const = 0;
  [[nodiscard]] virtual QString registerTransferFrom(const QString& account) const = 0;
  [[nodiscard]] virtual QString registerTransferTo(const QString& account) const = 0;
  [[nodiscard]] virtual QString registerUndoNotPutBack(int n) const = 0;

  [[nodiscard]] virtual QString amountTwoReadingsMessage(const QString& text, const QString& readingA,
                                                         const QString& readingB) const = 0;

  [[nodiscard]] virtual QString scheduleCalendarMore(int n) const = 0;
  [[nodiscard]] virtual QString scheduleCount(int n) const = 0;
  [[nodiscard]] virtual QString scheduleEnterQuestion(const QString& changed) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaFromFormula(const QString& amount) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaHeld(const QString& schedule, const QString& reason) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaPostRefused(const QString& schedule, const QString& reason) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaReasonAmbiguousAccount(const QString& name) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaReasonBadDate(const QString& text) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaReasonOtherCurrency(const QString& account) const = 0;
  [[nodiscard]] virtual QString scheduleFormulaReasonUnknownAccount(const QString& name) const = 0;
  [[nodiscard]] virtual QString scheduleLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString scheduleNotPostedZero(const QString& schedule, const QString& date) const = 0;
  [[nodiscard]] virtual QString scheduleOverdueDays(int n) const = 0;
  [[nodiscard]] virtual QString schedulePaymentsLeft(int n) const = 0;
  [[nodiscard]] virtual QString scheduleRefusedNoOccurrence(const QString& basis, const QString& date) const = 0;
  [[nodiscard]] virtual QString scheduleStartDate(const QString& date) const = 0;

  [[nodiscard]] virtual QString dashBudgetSemantics(const QString& category) const = 0;
  [[nodiscard]] virtual QString dashConvertedTo(const QString& currency) const = 0;
  [[nodiscard]] virtual QString dashDueInDays(int n) const = 0;
  [[nodiscard]] virtual QString dashError(const QString& error) const = 0;
  [[nodiscard]] virtual QString dashGoalsMore(int n) const = 0;
  [[nodiscard]] virtual QString dashTransferTo(const QString& account) const = 0;

  [[nodiscard]] virtual QString goalsDebtLine(const QString& detail) const = 0;
  [[nodiscard]] virtual QString goalsProgressLine(int percent, const QString& status, const QString& hasDate,
                                                  const QString& date) const = 0;
  [[nodiscard]] virtual QString goalsSaveFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString goalsSavingsLine(const QString& detail) const = 0;
  [[nodiscard]] virtual QString goalsTargetDate(const QString& date) const = 0;

  [[nodiscard]] virtual QString portfolioChangeToday(const QString& change, const QString& percent) const = 0;
  [[nodiscard]] virtual QString portfolioCostBasis(const QString& amount) const = 0;
  [[nodiscard]] virtual QString portfolioNoMatch(const QString& symbol) const = 0;
  [[nodiscard]] virtual QString portfolioOpenOn(const QString& site) const = 0;
  [[nodiscard]] virtual QString portfolioPriceAsOf(const QString& date) const = 0;
  [[nodiscard]] virtual QString portfolioQuotesNoSource(int n, const QString& exchanges) const = 0;
  [[nodiscard]] virtual QString portfolioQuotesUpdated(int done, int total) const = 0;
  [[nodiscard]] virtual QString portfolioSharesAtPrice(const QString& shares, const QString& price) const = 0;
  [[nodiscard]] virtual QString portfolioSharesCount(const QString& shares) const = 0;
  [[nodiscard]] virtual QString portfolioTradeDate(const QString& date) const = 0;

  [[nodiscard]] virtual QString tradeCashDebitedLabel(const QString& currency) const = 0;
  [[nodiscard]] virtual QString tradeCashNoRate(const QString& from, const QString& to) const = 0;
  [[nodiscard]] virtual QString tradeCashRateNote(const QString& from, const QString& rate,
                                                  const QString& to) const = 0;
  [[nodiscard]] virtual QString tradeCashReceivedLabel(const QString& currency) const = 0;
  [[nodiscard]] virtual QString tradeEnterInSecurityCurrency(const QString& currency) const = 0;
  [[nodiscard]] virtual QString tradePricedIn(const QString& security, const QString& currency,
                                              const QString& accountCurrency) const = 0;
  [[nodiscard]] virtual QString tradeTotal(const QString& amount) const = 0;

  [[nodiscard]] virtual QString fxConvertedOneToOneMessage(const QString& currency) const = 0;
  [[nodiscard]] virtual QString fxCountedAtCostMessage(const QString& currency) const = 0;

  [[nodiscard]] virtual QString reportsFilterCountCaption(const QString& caption, int n) const = 0;
  [[nodiscard]] virtual QString reportsFilterLine(const QString& filters) const = 0;

  [[nodiscard]] virtual QString settingsBackupLast(const QString& when, const QString& reason) const = 0;
  [[nodiscard]] virtual QString settingsBackupReasonPreDowngrade(const QString& n) const = 0;
  [[nodiscard]] virtual QString settingsBackupReasonPreMigration(const QString& n) const = 0;
  [[nodiscard]] virtual QString settingsCurrencyLastUpdated(const QString& when) const = 0;
  [[nodiscard]] virtual QString settingsDateFormatAutomaticLine(const QString& sample) const = 0;
  [[nodiscard]] virtual QString settingsFutureBillsMonths(int n) const = 0;
  [[nodiscard]] virtual QString settingsFutureBillsYears(int n) const = 0;
  [[nodiscard]] virtual QString settingsNumberFormatAutomaticLine(const QString& sample) const = 0;
  [[nodiscard]] virtual QString settingsRatesCodeIso(const QString& code) const = 0;
  [[nodiscard]] virtual QString settingsRatesCodeStandard(const QString& code) const = 0;
  [[nodiscard]] virtual QString settingsRatesCodeTaken(const QString& code) const = 0;
  [[nodiscard]] virtual QString settingsRatesCurrencyTitle(const QString& code, const QString& name,
                                                           const QString& custom) const = 0;
  [[nodiscard]] virtual QString settingsRatesDirection(const QString& from, const QString& to) const = 0;
  [[nodiscard]] virtual QString settingsRatesInUseLine(const QString& a, const QString& b) const = 0;
  [[nodiscard]] virtual QString settingsRatesLine(const QString& code, const QString& rate,
                                                  const QString& base) const = 0;
  [[nodiscard]] virtual QString settingsRatesNothingToConvert(const QString& base) const = 0;
  [[nodiscard]] virtual QString settingsRatesPrefix(const QString& code) const = 0;
  [[nodiscard]] virtual QString settingsRatesRowSubtitle(const QString& date, const QString& source,
                                                         const QString& inUse) const = 0;
  [[nodiscard]] virtual QString settingsRatesSaveFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString settingsRatesUpdated(int done, int total, const QString& date, int kept) const = 0;
  [[nodiscard]] virtual QString settingsRestoreBody(const QString& date, const QString& reason) const = 0;
  [[nodiscard]] virtual QString settingsRestoreFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString settingsStaleContainers(int n) const = 0;
  [[nodiscard]] virtual QString settingsThemeResetSubtitle(const QString& preset, const QString& mode) const = 0;
  [[nodiscard]] virtual QString settingsUpdateReadyOnRestart(const QString& version) const = 0;

  [[nodiscard]] virtual QString syncAutoLastSynced(const QString& when) const = 0;
  [[nodiscard]] virtual QString syncAutoWaiting(int n) const = 0;
  [[nodiscard]] virtual QString syncChangesTooLarge(int n) const = 0;
  [[nodiscard]] virtual QString syncChildrenTooLarge(int n) const = 0;
  [[nodiscard]] virtual QString syncRefusedNotice(int n) const = 0;

  [[nodiscard]] virtual QString splitsClaimLinked(const QString& name) const = 0;
  [[nodiscard]] virtual QString splitsInviteCopied(const QString& name) const = 0;
  [[nodiscard]] virtual QString splitsLoadFailed(const QString& error) const = 0;
  [[nodiscard]] virtual QString splitsSharedTitle(const QString& name) const = 0;

  [[nodiscard]] virtual QString archiveConfirmBody(int n) const = 0;
  [[nodiscard]] virtual QString archiveReplaceBody(const QString& name) const = 0;
  [[nodiscard]] virtual QString archiveResultArchived(int n, const QString& file) const = 0;
  [[nodiscard]] virtual QString archiveResultRemoved(int n, const QString& file) const = 0;

  [[nodiscard]] virtual QString doctorDatesCorrected(int n) const = 0;
  [[nodiscard]] virtual QString doctorDatesNotTold(int n) const = 0;
  [[nodiscard]] virtual QString doctorDatesNowKept(int n) const = 0;
  [[nodiscard]] virtual QString doctorScheduleMisimported(const QString& schedule, const QString& nowKind,
                                                          const QString& nowPeriod, const QString& fileKind,
                                                          const QString& filePeriod, const QString& fileHasTransfer,
                                                          const QString& fileTransferAccount,
                                                          const QString& fileHasCount, int fileCount,
                                                          const QString& atLeast, int posted) const = 0;
  [[nodiscard]] virtual QString doctorScheduleMisimportedOther(const QString& schedule, const QString& missing,
                                                               const QString& transferAccount, int count,
                                                               const QString& atLeast, int posted) const = 0;
  [[nodiscard]] virtual QString doctorSourcesCorrected(int n) const = 0;
  [[nodiscard]] virtual QString doctorSplitSignsCorrected(int n) const = 0;

  [[nodiscard]] virtual QString pvkEndsEarly(int part, int total) const = 0;
  [[nodiscard]] virtual QString pvkUnknownDates(int n) const = 0;

  [[nodiscard]] virtual QString importUnknownFileType(const QString& extension) const = 0;

  [[nodiscard]] virtual QString numberFormatNoticeChanged(const QString& oldSample, const QString& newSample) const = 0;

  [[nodiscard]] virtual QString widgetsPortfolioOnly(const QString& portfolio) const = 0;
  [[nodiscard]] virtual QString widgetsTrashConfirmBody(const QString& name) const = 0;
  [[nodiscard]] virtual QString widgetsTrashDeleteFailedBody(const QString& name) const = 0;

  [[nodiscard]] virtual QString helpButtonTooltip(const QString& topic) const = 0;

  // The home dashboard's card titles.
  [[nodiscard]] virtual QString homeCardSummary() const = 0;
  [[nodiscard]] virtual QString homeCardAccounts() const = 0;
  [[nodiscard]] virtual QString homeCardCashFlow() const = 0;
  [[nodiscard]] virtual QString homeCardRecent() const = 0;
  [[nodiscard]] virtual QString homeCardNetWorthTrend() const = 0;
  [[nodiscard]] virtual QString homeCardGoals() const = 0;
  [[nodiscard]] virtual QString homeCardBudgetGoals() const = 0;
  [[nodiscard]] virtual QString homeCardForecast() const = 0;
  [[nodiscard]] virtual QString homeCardUpcoming() const = 0;

 private:
  QString localeName_;
};

// Whether a catalogue exists for the locale's language; deprecated codes
// (iw, in) count as their replacements. Only English is supported.
[[nodiscard]] bool isSupportedAppLocale(const QLocale& locale);

// The catalogue for a supported locale, made anew. Throws std::logic_error
// naming the locale for any other: callers guard with isSupportedAppLocale.
[[nodiscard]] std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale& locale);

// The catalogue for the locale when supported, else the English one.
[[nodiscard]] std::shared_ptr<const AppLocalizations> appLocalizationsFor(const QLocale& locale);

// The localisation scope of a tree of objects (a window and what it holds):
// the catalogue set on the nearest ancestor, `context` included. Without
// one, a shared English catalogue made on first use and kept for the life
// of the process. UI thread only.
void setLocalizationScope(QObject& scope, std::shared_ptr<const AppLocalizations> catalogue);
[[nodiscard]] std::shared_ptr<const AppLocalizations> l10nOf(const QObject* context);

}  // namespace pv
