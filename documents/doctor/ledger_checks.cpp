// The audit's checks of the ledger's shape and of what happened to the
// document. Every lookup goes through maps or sets built once per check.
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

#include "core/enums.h"
#include "core/exchange.h"
#include "core/investment_calc.h"
#include "core/validation.h"
#include "database/engine/pre_open_backup.h"
#include "documents/doctor/audit_checks.h"
#include "documents/doctor/document_currencies.h"
#include "documents/doctor/document_snapshot.h"
#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Schedules this far behind the audit time are stuck.
constexpr int kStaleDays = 90;
constexpr qint64 kStaleSeconds = qint64{kStaleDays} * 86400;

bool isTransfer(const Transaction& t) {
  return fromCode<TransactionType>(static_cast<int>(t.type)) == TransactionType::transfer;
}

template <class E>
bool isKnownCode(qint64 code) {
  const auto values = codedValues<E>();
  return std::any_of(values.begin(), values.end(), [code](const CodedValue<E>& v) { return v.code == code; });
}

template <class Row>
QHash<qint64, const Row*> byId(const std::vector<Row>& rows) {
  QHash<qint64, const Row*> map;
  map.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& row : rows) map.insert(row.id, &row);
  return map;
}

template <class Row>
const Row* find(const QHash<qint64, const Row*>& map, qint64 id) {
  return map.value(id, nullptr);
}

// The amount with exactly `places` decimals, no grouping, in the marks'
// decimal mark.
QString plainAmount(const Decimal& amount, int places, const NumberMarks& marks) {
  QString text = amount.toFixed(places);
  if (marks.decimal != "."_L1) text.replace(u'.', marks.decimal);
  return text;
}

}  // namespace

void checkTransferShape(const DocumentSnapshot& s, AuditFindings& out) {
  std::set<qint64> missing;
  std::set<qint64> stray;
  std::set<qint64> self;
  for (const Transaction& t : s.transactions) {
    if (isTransfer(t)) {
      if (!t.transferAccountId) missing.insert(t.id);
      if (t.transferAccountId == t.accountId) self.insert(t.id);
    } else if (t.transferAccountId || t.transferAmount || t.transferState) {
      stray.insert(t.id);
    }
  }
  out.counted("transfer.shape.missingDestination", FindingSeverity::corrupt, missing,
              u" transfer(s) have no destination account \u2014 needs a manual edit (pick a destination or change the "
              u"type)."_s);
  out.counted("transfer.shape.strayFields", FindingSeverity::inconsistent, stray,
              " non-transfer transaction(s) still carry leftover transfer fields."_L1,
              NullifyColumn{stray, u"transferAccountId"_s});
  out.counted("transfer.shape.selfTransfer", FindingSeverity::corrupt, self,
              u" transfer(s) have the same source and destination account \u2014 needs a manual edit."_s);
}

void checkTransferPortfolio(const DocumentSnapshot& s, AuditFindings& out) {
  QHash<qint64, qint64> portfolioOf;
  portfolioOf.reserve(static_cast<qsizetype>(s.accounts.size()));
  for (const Account& a : s.accounts) portfolioOf.insert(a.id, a.portfolioId);
  std::set<qint64> spanning;
  for (const Transaction& t : s.transactions) {
    if (!isTransfer(t) || !t.transferAccountId) continue;
    const auto from = portfolioOf.constFind(t.accountId);
    const auto to = portfolioOf.constFind(*t.transferAccountId);
    if (from == portfolioOf.cend() || to == portfolioOf.cend()) continue;
    if (*from != *to) spanning.insert(t.id);
  }
  out.counted("transfer.portfolio", FindingSeverity::inconsistent, spanning,
              u" transfer(s) span two different portfolios \u2014 needs a manual decision on which side moves."_s);
}

void checkSplitSum(const DocumentSnapshot& s, AuditFindings& out) {
  const QHash<qint64, const Transaction*> transactions = byId(s.transactions);
  std::map<qint64, std::vector<Decimal>> amountsOf;
  for (const TransactionSplit& split : s.splits) amountsOf[split.transactionId].push_back(split.amount);
  std::set<qint64> off;
  for (const auto& [transactionId, amounts] : amountsOf) {
    const Transaction* t = find(transactions, transactionId);
    if (t == nullptr) continue;
    if (!Validate::splitsSumToParent(t->amount, amounts).isValid()) off.insert(transactionId);
  }
  out.counted("split.sum", FindingSeverity::inconsistent, off,
              u" transaction(s)' split lines don't add up to the transaction amount \u2014 never auto-adjusted, open "
              u"each in the transaction dialog to fix."_s);
}

void checkSplitOnTransfer(const DocumentSnapshot& s, AuditFindings& out) {
  const QHash<qint64, const Transaction*> transactions = byId(s.transactions);
  const qint64 transferCode = code(TransactionType::transfer);
  std::set<qint64> lines;
  for (const TransactionSplit& split : s.splits) {
    const Transaction* t = find(transactions, split.transactionId);
    if (t != nullptr && t->type == transferCode) lines.insert(split.id);
  }
  out.counted("split.onTransfer", FindingSeverity::corrupt, lines,
              u" split line(s) belong to a transaction that is now a Transfer \u2014 they are invisible in the dialog "
              u"and double-count in the destination account."_s,
              DeleteRows{lines});
}

void checkAmountZero(const DocumentSnapshot& s, AuditFindings& out) {
  std::set<qint64> zero;
  for (const Transaction& t : s.transactions) {
    if (t.amount.isZero()) zero.insert(t.id);
  }
  out.counted("amount.zero", FindingSeverity::inconsistent, zero,
              u" transaction(s) have a $0.00 amount \u2014 current validators block this on save, so a live $0.00 row "
              u"predates them; open each to confirm and correct the real amount."_s);
}

void checkStateRange(const DocumentSnapshot& s, AuditFindings& out) {
  std::set<qint64> outside;
  for (const Transaction& t : s.transactions) {
    if (!isKnownCode<TransactionType>(t.type) || !isKnownCode<TransactionState>(t.state) ||
        (t.transferState && !isKnownCode<TransactionState>(*t.transferState))) {
      outside.insert(t.id);
    }
  }
  out.counted("state.range", FindingSeverity::corrupt, outside,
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

void checkBookedUnconverted(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks) {
  if (s.investmentTransactions.empty()) return;
  const SameCurrencyIds same = sameCurrencyIdsOf(s.currencies);
  const std::optional<qint64> dollar = usDollarCurrencyId(s.currencies);
  std::optional<qint64> defaultId = s.defaultCurrencyId;
  if (!defaultId) {
    for (const Currency& c : s.currencies) {
      if (!defaultId || c.id < *defaultId) defaultId = c.id;
    }
  }
  const DocumentMoneyStyles styles = documentMoneyStyles(s.currencies, defaultId, marks);
  const std::vector<FxRate> rates = latestFxRates(s.exchangeRates, s.manualRateIds, same);
  const std::optional<std::int64_t> base =
      defaultId ? std::optional<std::int64_t>(canonicalCurrencyId(same, *defaultId)) : std::nullopt;
  const QHash<qint64, const Account*> accounts = byId(s.accounts);
  const QHash<qint64, const Investment*> investments = byId(s.investments);
  const QHash<qint64, const Transaction*> transactions = byId(s.transactions);
  const QHash<qint64, const Currency*> currencies = byId(s.currencies);
  const auto codeOf = [&](qint64 currencyId) {
    const Currency* c = find(currencies, currencyId);
    return c != nullptr ? c->code : QString();
  };

  for (const InvestmentTransaction& trade : s.investmentTransactions) {
    if (trade.deletedAt || !trade.linkedTransactionId) continue;
    const Transaction* cashLeg = find(transactions, *trade.linkedTransactionId);
    const Investment* security = find(investments, trade.investmentId);
    const Account* account = find(accounts, trade.accountId);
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
