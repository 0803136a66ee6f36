// English messages of schedules, the dashboard, goals, investments, reports, settings, sync and maintenance.
#include "app/text/app_localizations_en.h"
#include "app/text/message_format.h"

namespace pv {

QString AppLocalizationsEn::scheduleCalendarMore(int n) const { return renderMessage(u"+{n}", {{u"n", n}}); }

QString AppLocalizationsEn::scheduleCount(int n) const {
  return renderMessage(u"{n, plural, =1{{n} schedule} other{{n} schedules}}", {{u"n", n}});
}

QString AppLocalizationsEn::scheduleEnterQuestion(const QString& changed) const {
  return renderMessage(
      u"{changed, select, amount{You changed the amount. Use it for the rest of this schedule?} account{You changed the account. Use it for the rest of this schedule?} other{You changed the amount and the account. Use them for the rest of this schedule?}}",
      {{u"changed", changed}});
}

QString AppLocalizationsEn::scheduleFormulaFromFormula(const QString& amount) const {
  return renderMessage(u"{amount} (from a formula)", {{u"amount", amount}});
}

QString AppLocalizationsEn::scheduleFormulaHeld(const QString& schedule, const QString& reason) const {
  return renderMessage(
      u"“{schedule}” takes its amount from a formula that cannot be worked out ({reason}). It is not posted automatically until the formula can be worked out.",
      {{u"schedule", schedule}, {u"reason", reason}});
}

QString AppLocalizationsEn::scheduleFormulaPostRefused(const QString& schedule, const QString& reason) const {
  return renderMessage(u"“{schedule}” was not posted: its formula cannot be worked out ({reason}).",
                       {{u"schedule", schedule}, {u"reason", reason}});
}

QString AppLocalizationsEn::scheduleFormulaReasonAmbiguousAccount(const QString& name) const {
  return renderMessage(u"two accounts are named “{name}”", {{u"name", name}});
}

QString AppLocalizationsEn::scheduleFormulaReasonBadDate(const QString& text) const {
  return renderMessage(u"“{text}” is not a date", {{u"text", text}});
}

QString AppLocalizationsEn::scheduleFormulaReasonOtherCurrency(const QString& account) const {
  return renderMessage(u"“{account}” is in another currency", {{u"account", account}});
}

QString AppLocalizationsEn::scheduleFormulaReasonUnknownAccount(const QString& name) const {
  return renderMessage(u"no account is named “{name}”", {{u"name", name}});
}

QString AppLocalizationsEn::scheduleLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load schedules:\n{error}", {{u"error", error}});
}

QString AppLocalizationsEn::scheduleNotPostedZero(const QString& schedule, const QString& date) const {
  return renderMessage(u"Not posted: {schedule} comes to 0.00 on {date}.", {{u"schedule", schedule}, {u"date", date}});
}

QString AppLocalizationsEn::scheduleOverdueDays(int n) const { return renderMessage(u"{n}d overdue", {{u"n", n}}); }

QString AppLocalizationsEn::schedulePaymentsLeft(int n) const {
  return renderMessage(u"Payments left: {n}", {{u"n", n}});
}

QString AppLocalizationsEn::scheduleRefusedNoOccurrence(const QString& basis, const QString& date) const {
  return renderMessage(
      u"No occurrence of the new schedule falls after the {basis, select, posted{last posted date} other{last scheduled occurrence}} ({date}).",
      {{u"basis", basis}, {u"date", date}});
}

QString AppLocalizationsEn::scheduleStartDate(const QString& date) const {
  return renderMessage(u"Start date: {date}", {{u"date", date}});
}

QString AppLocalizationsEn::dashBudgetSemantics(const QString& category) const {
  return renderMessage(u"{category} budget", {{u"category", category}});
}

QString AppLocalizationsEn::dashConvertedTo(const QString& currency) const {
  return renderMessage(u"Converted to {currency}", {{u"currency", currency}});
}

QString AppLocalizationsEn::dashDueInDays(int n) const { return renderMessage(u"In {n}d", {{u"n", n}}); }

QString AppLocalizationsEn::dashError(const QString& error) const {
  return renderMessage(u"Error: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::dashGoalsMore(int n) const { return renderMessage(u"+{n} more", {{u"n", n}}); }

QString AppLocalizationsEn::dashTransferTo(const QString& account) const {
  return renderMessage(u"Transfer to {account}", {{u"account", account}});
}

QString AppLocalizationsEn::goalsDebtLine(const QString& detail) const {
  return renderMessage(u"Debt payoff · {detail}", {{u"detail", detail}});
}

QString AppLocalizationsEn::goalsProgressLine(int percent, const QString& status, const QString& hasDate,
                                              const QString& date) const {
  return renderMessage(
      u"{percent}%{status, select, achieved{ · Achieved} missed{ · Behind schedule} other{}}{hasDate, select, yes{ · by {date}} other{}}",
      {{u"percent", percent}, {u"status", status}, {u"hasDate", hasDate}, {u"date", date}});
}

QString AppLocalizationsEn::goalsSaveFailed(const QString& error) const {
  return renderMessage(u"Could not save this goal: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::goalsSavingsLine(const QString& detail) const {
  return renderMessage(u"Savings · {detail}", {{u"detail", detail}});
}

QString AppLocalizationsEn::goalsTargetDate(const QString& date) const {
  return renderMessage(u"Target: {date}", {{u"date", date}});
}

QString AppLocalizationsEn::portfolioChangeToday(const QString& change, const QString& percent) const {
  return renderMessage(u"{change} ({percent}%) today", {{u"change", change}, {u"percent", percent}});
}

QString AppLocalizationsEn::portfolioCostBasis(const QString& amount) const {
  return renderMessage(u"Cost {amount}", {{u"amount", amount}});
}

QString AppLocalizationsEn::portfolioNoMatch(const QString& symbol) const {
  return renderMessage(
      u"No active match for '{symbol}' on any configured source — it may be delisted or on another exchange. You can still enter the symbol manually.",
      {{u"symbol", symbol}});
}

QString AppLocalizationsEn::portfolioOpenOn(const QString& site) const {
  return renderMessage(u"Open on {site}", {{u"site", site}});
}

QString AppLocalizationsEn::portfolioPriceAsOf(const QString& date) const {
  return renderMessage(u"Price as of {date}, not today", {{u"date", date}});
}

QString AppLocalizationsEn::portfolioQuotesNoSource(int n, const QString& exchanges) const {
  return renderMessage(
      u"{n} securities can't be updated: Loftdesk has no data source for {exchanges}. Open one and choose a quote provider.",
      {{u"n", n}, {u"exchanges", exchanges}});
}

QString AppLocalizationsEn::portfolioQuotesUpdated(int done, int total) const {
  return renderMessage(u"Updated {done} of {total} quote(s).", {{u"done", done}, {u"total", total}});
}

QString AppLocalizationsEn::portfolioSharesAtPrice(const QString& shares, const QString& price) const {
  return renderMessage(u"{shares} sh @ {price}", {{u"shares", shares}, {u"price", price}});
}

QString AppLocalizationsEn::portfolioSharesCount(const QString& shares) const {
  return renderMessage(u"{shares} sh", {{u"shares", shares}});
}

QString AppLocalizationsEn::portfolioTradeDate(const QString& date) const {
  return renderMessage(u"Date: {date}", {{u"date", date}});
}

QString AppLocalizationsEn::tradeCashDebitedLabel(const QString& currency) const {
  return renderMessage(u"Cash debited ({currency})", {{u"currency", currency}});
}

QString AppLocalizationsEn::tradeCashNoRate(const QString& from, const QString& to) const {
  return renderMessage(u"No {from} to {to} rate is stored.", {{u"from", from}, {u"to", to}});
}

QString AppLocalizationsEn::tradeCashRateNote(const QString& from, const QString& rate, const QString& to) const {
  return renderMessage(u"1 {from} = {rate} {to}, latest stored rate", {{u"from", from}, {u"rate", rate}, {u"to", to}});
}

QString AppLocalizationsEn::tradeCashReceivedLabel(const QString& currency) const {
  return renderMessage(u"Cash received ({currency})", {{u"currency", currency}});
}

QString AppLocalizationsEn::tradeEnterInSecurityCurrency(const QString& currency) const {
  return renderMessage(u"Enter price, commission and dividend in {currency}.", {{u"currency", currency}});
}

QString AppLocalizationsEn::tradePricedIn(const QString& security, const QString& currency,
                                          const QString& accountCurrency) const {
  return renderMessage(u"{security} is priced in {currency} and this account is in {accountCurrency}.",
                       {{u"security", security}, {u"currency", currency}, {u"accountCurrency", accountCurrency}});
}

QString AppLocalizationsEn::tradeTotal(const QString& amount) const {
  return renderMessage(u"Total: {amount}", {{u"amount", amount}});
}

QString AppLocalizationsEn::fxConvertedOneToOneMessage(const QString& currency) const {
  return renderMessage(u"No exchange rate for {currency} — converted 1:1. Set a rate in Currencies.",
                       {{u"currency", currency}});
}

QString AppLocalizationsEn::fxCountedAtCostMessage(const QString& currency) const {
  return renderMessage(u"No exchange rate for {currency} — counted at the cash paid. Set a rate in Currencies.",
                       {{u"currency", currency}});
}

QString AppLocalizationsEn::reportsFilterCountCaption(const QString& caption, int n) const {
  return renderMessage(u"{caption} ({n})", {{u"caption", caption}, {u"n", n}});
}

QString AppLocalizationsEn::reportsFilterLine(const QString& filters) const {
  return renderMessage(u"Filtered by: {filters}", {{u"filters", filters}});
}

QString AppLocalizationsEn::settingsBackupLast(const QString& when, const QString& reason) const {
  return renderMessage(u"Last backup: {when}  ·  {reason}", {{u"when", when}, {u"reason", reason}});
}

QString AppLocalizationsEn::settingsBackupReasonPreDowngrade(const QString& n) const {
  return renderMessage(u"Before downgrade (schema v{n})", {{u"n", n}});
}

QString AppLocalizationsEn::settingsBackupReasonPreMigration(const QString& n) const {
  return renderMessage(u"Before upgrade (schema v{n})", {{u"n", n}});
}

QString AppLocalizationsEn::settingsCurrencyLastUpdated(const QString& when) const {
  return renderMessage(u"Last updated {when}", {{u"when", when}});
}

QString AppLocalizationsEn::settingsDateFormatAutomaticLine(const QString& sample) const {
  return renderMessage(u"Dates are shown like {sample}.", {{u"sample", sample}});
}

QString AppLocalizationsEn::settingsFutureBillsMonths(int n) const {
  return renderMessage(u"{n, plural, =1{1 month ahead} other{{n} months ahead}}", {{u"n", n}});
}

QString AppLocalizationsEn::settingsFutureBillsYears(int n) const {
  return renderMessage(u"{n, plural, =1{1 year ahead} other{{n} years ahead}}", {{u"n", n}});
}

QString AppLocalizationsEn::settingsNumberFormatAutomaticLine(const QString& sample) const {
  return renderMessage(u"Numbers are shown like {sample}.", {{u"sample", sample}});
}

QString AppLocalizationsEn::settingsRatesCodeIso(const QString& code) const {
  return renderMessage(u"{code} is an ISO currency code. Choose another code.", {{u"code", code}});
}

QString AppLocalizationsEn::settingsRatesCodeStandard(const QString& code) const {
  return renderMessage(u"{code} is a standard currency. Choose it from the currency list instead.", {{u"code", code}});
}

QString AppLocalizationsEn::settingsRatesCodeTaken(const QString& code) const {
  return renderMessage(u"This document already has a currency {code}.", {{u"code", code}});
}

QString AppLocalizationsEn::settingsRatesCurrencyTitle(const QString& code, const QString& name,
                                                       const QString& custom) const {
  return renderMessage(u"{code} — {name}{custom, select, yes{  ·  Custom} other{}}",
                       {{u"code", code}, {u"name", name}, {u"custom", custom}});
}

QString AppLocalizationsEn::settingsRatesDirection(const QString& from, const QString& to) const {
  return renderMessage(u"1 {from} = … {to}", {{u"from", from}, {u"to", to}});
}

QString AppLocalizationsEn::settingsRatesInUseLine(const QString& a, const QString& b) const {
  return renderMessage(u"{a}  ·  {b}", {{u"a", a}, {u"b", b}});
}

QString AppLocalizationsEn::settingsRatesLine(const QString& code, const QString& rate, const QString& base) const {
  return renderMessage(u"1 {code} = {rate} {base}", {{u"code", code}, {u"rate", rate}, {u"base", base}});
}

QString AppLocalizationsEn::settingsRatesNothingToConvert(const QString& base) const {
  return renderMessage(
      u"Every account is in {base}, so there is nothing to convert yet. Rates are fetched for the currencies your accounts use.",
      {{u"base", base}});
}

QString AppLocalizationsEn::settingsRatesPrefix(const QString& code) const {
  return renderMessage(u"1 {code} = ", {{u"code", code}});
}

QString AppLocalizationsEn::settingsRatesRowSubtitle(const QString& date, const QString& source,
                                                     const QString& inUse) const {
  return renderMessage(
      u"{date}  ·  {source, select, manual{Entered by hand} other{Downloaded}}{inUse, select, yes{  ·  In use} other{}}",
      {{u"date", date}, {u"source", source}, {u"inUse", inUse}});
}

QString AppLocalizationsEn::settingsRatesSaveFailed(const QString& error) const {
  return renderMessage(u"Could not save this rate: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::settingsRatesUpdated(int done, int total, const QString& date, int kept) const {
  return renderMessage(
      u"Updated {done} of {total} rate(s) as of {date}.{kept, plural, =0{} =1{ Kept 1 rate you entered by hand.} other{ Kept {kept} rates you entered by hand.}}",
      {{u"done", done}, {u"total", total}, {u"date", date}, {u"kept", kept}});
}

QString AppLocalizationsEn::settingsRestoreBody(const QString& date, const QString& reason) const {
  return renderMessage(
      u"Your current document will be replaced with the backup from {date} ({reason}). This cannot be undone.",
      {{u"date", date}, {u"reason", reason}});
}

QString AppLocalizationsEn::settingsRestoreFailed(const QString& error) const {
  return renderMessage(u"Restore failed: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::settingsStaleContainers(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 document on this machine was encrypted by an older version of Pennyvane Loftdesk and must be re-created.} other{{n} documents on this machine were encrypted by an older version of Pennyvane Loftdesk and must be re-created.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::settingsThemeResetSubtitle(const QString& preset, const QString& mode) const {
  return renderMessage(u"{preset} · {mode}", {{u"preset", preset}, {u"mode", mode}});
}

QString AppLocalizationsEn::settingsUpdateReadyOnRestart(const QString& version) const {
  return renderMessage(u"{version} — ready to install on restart", {{u"version", version}});
}

QString AppLocalizationsEn::syncAutoLastSynced(const QString& when) const {
  return renderMessage(u"Last synced {when}.", {{u"when", when}});
}

QString AppLocalizationsEn::syncAutoWaiting(int n) const {
  return renderMessage(u"{n, plural, =1{1 change waiting to sync.} other{{n} changes waiting to sync.}}", {{u"n", n}});
}

QString AppLocalizationsEn::syncChangesTooLarge(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 change is too large to sync. Check Document lists it.} other{{n} changes are too large to sync. Check Document lists them.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::syncChildrenTooLarge(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction synced without its split lines and tags because they are too long.} other{{n} transactions synced without their split lines and tags because they are too long.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::syncRefusedNotice(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 change couldn't be synced. It'll be retried.} other{{n} changes couldn't be synced. They'll be retried.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::splitsClaimLinked(const QString& name) const {
  return renderMessage(u"\"{name}\" was added to your account.", {{u"name", name}});
}

QString AppLocalizationsEn::splitsInviteCopied(const QString& name) const {
  return renderMessage(u"Invite for {name} copied.", {{u"name", name}});
}

QString AppLocalizationsEn::splitsLoadFailed(const QString& error) const {
  return renderMessage(u"Could not load splits: {error}", {{u"error", error}});
}

QString AppLocalizationsEn::splitsSharedTitle(const QString& name) const {
  return renderMessage(u"Split shared \"{name}\"", {{u"name", name}});
}

QString AppLocalizationsEn::archiveConfirmBody(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction will be removed from this document, after it is saved to the archive. A backup of this document is made before it is removed. There is no Undo; the backup is the way back. Investments and the cash entries of trades stay. The budgets and reports of the archived period become empty in this document. Archive only when your other computers are in sync: an edit of the same account on another computer can undo the change to its opening balance.} other{{n} transactions will be removed from this document, after they are saved to the archive. A backup of this document is made before they are removed. There is no Undo; the backup is the way back. Investments and the cash entries of trades stay. The budgets and reports of the archived period become empty in this document. Archive only when your other computers are in sync: an edit of the same account on another computer can undo the change to its opening balance.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::archiveReplaceBody(const QString& name) const {
  return renderMessage(u"A file named {name} already exists. Replace it?", {{u"name", name}});
}

QString AppLocalizationsEn::archiveResultArchived(int n, const QString& file) const {
  return renderMessage(
      u"{n, plural, =1{Archived 1 transaction to {file}.} other{Archived {n} transactions to {file}.}}",
      {{u"n", n}, {u"file", file}});
}

QString AppLocalizationsEn::archiveResultRemoved(int n, const QString& file) const {
  return renderMessage(
      u"{n, plural, =1{Archived to {file} and removed 1 transaction from this document.} other{Archived to {file} and removed {n} transactions from this document.}}",
      {{u"n", n}, {u"file", file}});
}

QString AppLocalizationsEn::doctorDatesCorrected(int n) const {
  return renderMessage(
      u"Loftdesk corrected {n, plural, =1{1 date} other{{n} dates}} that showed a different day on this computer than the day that was entered. A backup was made first.",
      {{u"n", n}});
}

QString AppLocalizationsEn::doctorDatesNotTold(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 date may be one day off: Loftdesk could not tell in which time zone it was entered. Check it against your statements.} other{{n} dates may be one day off: Loftdesk could not tell in which time zone they were entered. Check them against your statements.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::doctorDatesNowKept(int n) const {
  return renderMessage(
      u"{n, plural, =1{1 transaction was saved with the date left as today in an earlier version. Loftdesk cannot tell in which time zone, so it shows the day of this computer. Check its date if you have moved or use computers in different time zones.} other{{n} transactions were saved with the date left as today in an earlier version. Loftdesk cannot tell in which time zone, so they show the day of this computer. Check their dates if you have moved or use computers in different time zones.}}",
      {{u"n", n}});
}

QString AppLocalizationsEn::doctorScheduleMisimported(const QString& schedule, const QString& nowKind,
                                                      const QString& nowPeriod, const QString& fileKind,
                                                      const QString& filePeriod, const QString& fileHasTransfer,
                                                      const QString& fileTransferAccount, const QString& fileHasCount,
                                                      int fileCount, const QString& atLeast, int posted) const {
  return renderMessage(
      u"“{schedule}” was imported by Loftdesk 1.0.0 or 1.0.1 and is now {nowKind} that repeats {nowPeriod}, but your Brackel file has it as {fileKind}{fileHasTransfer, select, yes{ to {fileTransferAccount}} other{}} that repeats {filePeriod}{fileHasCount, select, yes{, with {fileCount, plural, =1{1 payment} other{{fileCount} payments}} left} other{}}. Since the import it has posted {posted, plural, =0{{atLeast, select, yes{no transactions that Loftdesk can find} other{no transactions}}} =1{{atLeast, select, yes{at least } other{}}1 transaction} other{{atLeast, select, yes{at least } other{}}{posted} transactions}}. Nothing was changed: open the scheduled transaction to correct it.",
      {{u"schedule", schedule},
       {u"nowKind", nowKind},
       {u"nowPeriod", nowPeriod},
       {u"fileKind", fileKind},
       {u"filePeriod", filePeriod},
       {u"fileHasTransfer", fileHasTransfer},
       {u"fileTransferAccount", fileTransferAccount},
       {u"fileHasCount", fileHasCount},
       {u"fileCount", fileCount},
       {u"atLeast", atLeast},
       {u"posted", posted}});
}

QString AppLocalizationsEn::doctorScheduleMisimportedOther(const QString& schedule, const QString& missing,
                                                           const QString& transferAccount, int count,
                                                           const QString& atLeast, int posted) const {
  return renderMessage(
      u"“{schedule}” was imported by Loftdesk 1.0.0 or 1.0.1 without {missing, select, transfer{its transfer to {transferAccount}} count{its {count, plural, =1{1 payment} other{{count} payments}} left} other{its transfer to {transferAccount} and its {count, plural, =1{1 payment} other{{count} payments}} left}}, as your Brackel file has it. Since the import it has posted {posted, plural, =0{{atLeast, select, yes{no transactions that Loftdesk can find} other{no transactions}}} =1{{atLeast, select, yes{at least } other{}}1 transaction} other{{atLeast, select, yes{at least } other{}}{posted} transactions}}. Nothing was changed: open the scheduled transaction to correct it.",
      {{u"schedule", schedule},
       {u"missing", missing},
       {u"transferAccount", transferAccount},
       {u"count", count},
       {u"atLeast", atLeast},
       {u"posted", posted}});
}

QString AppLocalizationsEn::doctorSourcesCorrected(int n) const {
  return renderMessage(
      u"Loftdesk corrected the data source of {n, plural, =1{1 security} other{{n} securities}} that Loftdesk 1.0.0 or 1.0.1 imported from Brackel: the name Brackel uses (\"Yahoo Finance\", \"Alpha Vantage\" or \"FinnHub\") is now the matching quote provider. Nothing else changed, and a backup was made first.",
      {{u"n", n}});
}

QString AppLocalizationsEn::doctorSplitSignsCorrected(int n) const {
  return renderMessage(
      u"Loftdesk corrected the split lines of {n, plural, =1{1 transaction} other{{n} transactions}} that Loftdesk 1.0.0 or 1.0.1 imported from Brackel: a negative line had been stored as a positive one, so the lines did not add up to the amount. Nothing else changed, and a backup was made first.",
      {{u"n", n}});
}

QString AppLocalizationsEn::pvkEndsEarly(int part, int total) const {
  return renderMessage(u"This file ends early (after part {part} of {total}). What came before was imported.",
                       {{u"part", part}, {u"total", total}});
}

QString AppLocalizationsEn::pvkUnknownDates(int n) const {
  return renderMessage(
      u"{n} transactions are dated 1 January 1971, the date Pennyvane Brackel uses when it could not read one.",
      {{u"n", n}});
}

QString AppLocalizationsEn::importUnknownFileType(const QString& extension) const {
  return renderMessage(
      u"Unrecognised file type \"{extension}\". Choose an PVK, JSON, XML, QIF, OFX, QFX, OFC, or CSV file.",
      {{u"extension", extension}});
}

QString AppLocalizationsEn::numberFormatNoticeChanged(const QString& oldSample, const QString& newSample) const {
  return renderMessage(u"Where Loftdesk showed {oldSample} until now, it shows {newSample}.",
                       {{u"oldSample", oldSample}, {u"newSample", newSample}});
}

QString AppLocalizationsEn::widgetsPortfolioOnly(const QString& portfolio) const {
  return renderMessage(u"{portfolio} only", {{u"portfolio", portfolio}});
}

QString AppLocalizationsEn::widgetsTrashConfirmBody(const QString& name) const {
  return renderMessage(u"\"{name}\" will be deleted forever and cannot be recovered.", {{u"name", name}});
}

QString AppLocalizationsEn::widgetsTrashDeleteFailedBody(const QString& name) const {
  return renderMessage(
      u"\"{name}\" could not be permanently deleted. Nothing was changed — this item is still in the trash and can be restored or deleted again.",
      {{u"name", name}});
}

QString AppLocalizationsEn::helpButtonTooltip(const QString& topic) const {
  return renderMessage(u"Help: {topic}", {{u"topic", topic}});
}

}  // namespace pv
