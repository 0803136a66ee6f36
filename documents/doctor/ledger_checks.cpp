// The audit's checks of the ledger's shape and of what happened to the
// document. Every lookup goes through the audit's indexes by id.
#include <QRegularExpression>

#include <set>

#include "core/enums.h"
#include "core/exchange.h"
#include "core/investment_calc.h"
#include "database/engine/pre_open_backup.h"
#include "documents/doctor/audit_checks.h"
#include "investments/document_currencies.h"
#include "documents/doctor/document_snapshot.h"
#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Schedules this far behind the audit time are stuck.
constexpr int kStaleDays = 90;
constexpr qint64 kStaleSeconds = qint64{kStaleDays} * 86400;

// The amount with exactly `places` decimals, no grouping, in the marks'
// decimal mark.
QString plainAmount(const Decimal& amount, int places, const NumberMarks& marks) {
  QString text = amount.toFixed(places);
  if (marks.decimal != "."_L1) text.replace(u'.', marks.decimal);
  return text;
}

}  // namespace

void checkTransferShape(const TransactionFindings& found, AuditFindings& out) {
  out.counted("transfer.shape.missingDestination", FindingSeverity::corrupt, found.missingDestination,
              u" transfer(s) have no destination account \u2014 needs a manual edit (pick a destination or change the "
              u"type)."_s);
  const std::set<qint64> stray(found.strayFields.begin(), found.strayFields.end());
  out.counted("transfer.shape.strayFields", FindingSeverity::inconsistent, stray,
              " non-transfer transaction(s) still carry leftover transfer fields."_L1,
              NullifyColumn{stray, u"transferAccountId"_s});
  out.counted("transfer.shape.selfTransfer", FindingSeverity::corrupt, found.selfTransfer,
              u" transfer(s) have the same source and destination account \u2014 needs a manual edit."_s);
}

void checkTransferPortfolio(const TransactionFindings& found, AuditFindings& out) {
  out.counted("transfer.portfolio", FindingSeverity::inconsistent, found.spanningPortfolios,
              u" transfer(s) span two different portfolios \u2014 needs a manual decision on which side moves."_s);
}

void checkSplitSum(const SplitFindings& found, AuditFindings& out) {
  out.counted("split.sum", FindingSeverity::inconsistent, found.sumOff,
              u" transaction(s)' split lines don't add up to the transaction amount \u2014 never auto-adjusted, open "
              u"each in the transaction dialog to fix."_s);
}

void checkSplitOnTransfer(const SplitFindings& found, AuditFindings& out) {
  const std::set<qint64> lines(found.onTransfer.begin(), found.onTransfer.end());
  out.counted("split.onTransfer", FindingSeverity::corrupt, lines,
              u" split line(s) belong to a transaction that is now a Transfer \u2014 they are invisible in the dialog "
              u"and double-count in the destination account."_s,
              DeleteRows{lines});
}

void checkAmountZero(const TransactionFindings& found, AuditFindings& out) {
  out.counted("amount.zero", FindingSeverity::inconsistent, found.zeroAmount,
              u" transaction(s) have a $0.00 amount \u2014 current validators block this on save, so a live $0.00 row "
              u"predates them; open each to confirm and correct the real amount."_s);
}

void checkStateRange(const TransactionFindings& found, AuditFindings& out) {
  out.counted("state.range", FindingSeverity::corrupt, found.codeOutside,
              u" transaction(s) have a state or type code outside the app's known set (likely a legacy import "
              u"artifact) \u2014 open each to confirm and reset it."_s);
}

void checkCurrencyGarbled(const DocumentSnapshot& s, AuditFindings& out) {
  // The whole stored code, untrimmed and case-sensitive.
  static const QRegularExpression looksLikeCurrencyCode(QRegularExpression::anchoredPattern(u"[A-Z]{2,5}"_s));
  std::set<qint64> garbled;
  for (const Currency& c : s.currencies) {
    if (!looksLikeCurrencyCode.match(c.code).hasMatch()) garbled.insert(c.id);
  }
  out.counted("currency.garbled", FindingSeverity::corrupt, garbled,
              u" currency code(s) don't look like a real ISO code (e.g. a mis-imported legacy row) \u2014 repairable "
              u"by re-deriving the code from the currency name."_s);
}

void checkScheduleStale(const DocumentSnapshot& s, AuditFindings& out, const QDateTime& now) {
  // A calendar day's moment is its local midnight.
  const QDateTime threshold = now.addSecs(-kStaleSeconds);
  std::set<qint64> stale;
  for (const ScheduledTransaction& st : s.schedules) {
    if (!st.deletedAt && st.nextDate.startOfDay() < threshold) stale.insert(st.id);
  }
  out.counted("schedule.stale", FindingSeverity::inconsistent, stale,
              " scheduled transaction(s) are more than "_L1 + QString::number(kStaleDays) +
                  u" days overdue \u2014 likely stuck from before R3-5's idempotent-posting fix; open each to post or "
                  u"reschedule."_s);
}

void checkBookedUnconverted(const DocumentSnapshot& s, const AuditIndex& index, AuditFindings& out,
                            const NumberMarks& marks) {
  if (s.investmentTransactions.empty()) return;
  const SameCurrencyIds same = sameCurrencyIdsOf(s.currencies);
  const std::optional<qint64> dollar = usDollarCurrencyId(s.currencies);
  std::optional<qint64> defaultId = s.defaultCurrencyId;
  if (!defaultId) {
    for (const Currency& c : s.currencies) {
      if (!defaultId || c.id < *defaultId) defaultId = c.id;
    }
  }
  const RowMoneyStyles styles = rowMoneyStyles(s.currencies, defaultId, marks);
  const std::vector<FxRate> rates = latestFxRates(s.exchangeRates, s.manualRateKeys, same);
  const std::optional<std::int64_t> base =
      defaultId ? std::optional<std::int64_t>(sameCurrencyId(same, *defaultId)) : std::nullopt;
  const auto codeOf = [&](qint64 currencyId) {
    const Currency* c = index.currencies.row(s.currencies, currencyId);
    return c != nullptr ? c->code : QString();
  };

  for (const InvestmentTransaction& trade : s.investmentTransactions) {
    if (trade.deletedAt || !trade.linkedTransactionId) continue;
    const Transaction* cashLeg = index.transactions.row(s.transactions, *trade.linkedTransactionId);
    const Investment* security = index.investments.row(s.investments, trade.investmentId);
    const Account* account = index.accounts.row(s.accounts, trade.accountId);
    if (cashLeg == nullptr || cashLeg->deletedAt || security == nullptr || security->deletedAt ||
        account == nullptr || account->deletedAt) {
      continue;
    }
    const std::optional<qint64> securityCurrency =
        effectiveSecurityCurrencyId(account->currencyId, defaultId, dollar, same, security->currencyId);
    const std::optional<qint64> accountCurrency =
        effectiveAccountCurrencyId(account->currencyId, defaultId, dollar, same);
    if (!securityCurrency || !accountCurrency || *securityCurrency == *accountCurrency) continue;

    const Decimal cash = investmentCashEffect(trade.commission, trade.count, trade.dividend, trade.price,
                                              fromCode<InvestmentTransactionType>(static_cast<int>(trade.type)))
                             .abs();
    if (cash.isZero()) continue;
    const int places = styles.of(account->currencyId).decimalPlaces;
    // The cash leg holds the security currency's amount as it stood.
    if (cashLeg->amount != cash && cashLeg->amount != cash.rounded(places)) continue;

    const QString booked = plainAmount(cashLeg->amount, places, marks);
    const FxLookup rate = findRateThroughBase(rates, *securityCurrency, *accountCurrency, base);
    const QString label = cashLeg->comment.trimmed().isEmpty() ? security->symbol : cashLeg->comment;
    const QString accountCode = codeOf(*accountCurrency);
    const bool received = cashLeg->type == code(TransactionType::deposit);
    QString message = label + " in "_L1 + account->name + " was booked as "_L1 + booked + u' ' + accountCode +
                      " without converting from "_L1 + codeOf(*securityCurrency);
    if (rate.source != FxRateSource::fallback) {
      message += ". At the latest stored rate it would be "_L1 + plainAmount((cash * rate.rate).rounded(places), places, marks) +
                 u' ' + accountCode + ". Open its cash entry in the Register and enter the amount really "_L1;
    } else {
      message += ", and no rate is stored. Open its cash entry in the Register and enter the amount really "_L1;
    }
    message += received ? "received."_L1 : "debited."_L1;
    out.add("investment.bookedUnconverted", FindingSeverity::inconsistent, std::move(message));
  }
}

void checkSplitSigns(const DocumentSnapshot& s, AuditFindings& out) {
  if (s.unseenCorrectedSplitIds.empty()) return;
  out.add("split.signs_corrected", FindingSeverity::hygiene,
          AppLocalizationsEn().doctorSplitSignsCorrected(static_cast<int>(s.unseenCorrectedSplitIds.size())));
}

void checkSourcesCorrected(const DocumentSnapshot& s, AuditFindings& out) {
  if (s.unseenCorrectedSourceIds.empty()) return;
  out.add("securities.sources_corrected", FindingSeverity::hygiene,
          AppLocalizationsEn().doctorSourcesCorrected(static_cast<int>(s.unseenCorrectedSourceIds.size())));
}

void checkLastDowngrade(const DocumentSnapshot& s, AuditFindings& out) {
  if (!s.lastDowngrade || *s.lastDowngrade <= kCurrentSchemaVersion) return;
  out.add("doctor.lastDowngrade", FindingSeverity::hygiene,
          u"This document was last used with a newer version of Pennyvane. Anything added with that version's "
          u"features won't show here until Pennyvane updates again. Nothing was deleted, and a backup was saved "
          u"before this version opened it (Settings \u25B8 Document \u25B8 Backups)."_s);
}

void checkImportCopyKept(const DocumentSnapshot& s, AuditFindings& out) {
  if (!s.importCopyKept) return;
  out.add("import.copyKept", FindingSeverity::inconsistent,
          u"This document still holds a copy of the Brackel file it was imported from. Loftdesk removes that copy "
          u"when it opens the document, and could not do it here. Backups made since still hold it. Open the "
          u"document again, and delete the older backups once the copy is gone."_s);
}

}  // namespace pv
