// The audit's checks over the finders' results: the dates report, the
// comparisons with the kept legacy export, the formula offers and the sync
// records too large to leave the device.
#include <QHash>

#include "core/enums.h"
#include "core/schedule.h"
#include "documents/doctor/audit_checks.h"
#include "documents/doctor/document_audit.h"
#include "investments/document_currencies.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QString inQuotes(const QString &text) { return u"\u201C"_s + text + u"\u201D"_s; }

template <class Row>
QHash<qint64, const Row *> byId(const std::vector<Row> &rows) {
  QHash<qint64, const Row *> index;
  index.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row &row : rows) index.insert(row.id, &row);
  return index;
}

// "1 payment", "3 payments".
QString counted(qint64 count, QLatin1StringView one, QLatin1StringView many) {
  return QString::number(count) + u' ' + (count == 1 ? QString(one) : QString(many));
}

QString paymentsOfZero(const std::vector<qint64> &ids) {
  if (ids.empty()) return {};
  return ids.size() == 1 ? u" It has posted 1 payment of 0.00."_s
                         : " It has posted "_L1 + QString::number(ids.size()) + " payments of 0.00."_L1;
}

const auto kNotPostedAutomatically = " Until you do, Loftdesk does not post it automatically."_L1;

QString kindWords(qint64 typeCode) {
  if (typeCode == code(TransactionType::deposit)) return u"Income"_s;
  if (typeCode == code(TransactionType::transfer)) return u"Transfer"_s;
  return u"Expense"_s;
}

QString periodWords(qint64 frequencyCode) {
  return frequencyLabel(fromCode<FrequencyType>(static_cast<int>(frequencyCode)));
}

QString postedWords(const MisimportedSchedule &item) {
  const auto posted = static_cast<qint64>(item.postedTransactionIds.size());
  if (posted == 0) return item.postedCountIsLowerBound ? u"no transactions that Loftdesk can find"_s : u"no transactions"_s;
  return (item.postedCountIsLowerBound ? "at least "_L1 : ""_L1) + counted(posted, "transaction"_L1, "transactions"_L1);
}

// The catch-up holds an automatic schedule back while its hold stands.
bool heldByCatchUp(const DocumentSnapshot &s, const ScheduledTransaction &schedule) {
  if (!schedule.automatic) return false;
  const auto hold = s.scheduleHolds.find(schedule.uid.value_or(QString()));
  if (hold == s.scheduleHolds.end()) return true;
  return !hold->second.released && hold->second.type == schedule.type &&
         hold->second.frequencyCode == schedule.frequencyCode;
}

QString misimportedMessage(const DocumentSnapshot &s, const MisimportedSchedule &item,
                           const ScheduledTransaction &schedule, const NumberMarks &marks) {
  const QString label = inQuotes(auditScheduleLabel(s, schedule, marks));
  const QString name = item.transferAccountName.value_or(u"?"_s);
  const QString left = counted(item.missingPayments.value_or(0), "payment"_L1, "payments"_L1);
  const QString transferWords = "its transfer to "_L1 + name;
  const QString countWords = "its "_L1 + left + " left"_L1;
  QString message;
  if (item.typeCode == item.legacyTypeCode && item.frequencyCode == item.legacyFrequencyCode) {
    const QString what = item.transferMissing && item.missingPayments ? transferWords + " and "_L1 + countWords
                         : item.transferMissing                       ? transferWords
                                                                      : countWords;
    message = label + " was imported by Loftdesk 1.0.0 or 1.0.1 without "_L1 + what +
              ", as your Brackel file has it. Since the import it has posted "_L1 + postedWords(item) +
              ". Nothing was changed: open the scheduled transaction to correct it."_L1;
  } else {
    const bool to = item.transferMissing && item.legacyTypeCode == code(TransactionType::transfer);
    message = label + " was imported by Loftdesk 1.0.0 or 1.0.1 and is now "_L1 + kindWords(item.typeCode) +
              " that repeats "_L1 + periodWords(item.frequencyCode) + ", but your Brackel file has it as "_L1 +
              kindWords(item.legacyTypeCode) + (to ? " to "_L1 + name : QString()) + " that repeats "_L1 +
              periodWords(item.legacyFrequencyCode) +
              (item.missingPayments ? ", with "_L1 + left + " left"_L1 : QString()) +
              ". Since the import it has posted "_L1 + postedWords(item) +
              ". Nothing was changed: open the scheduled transaction to correct it."_L1;
  }
  if (heldByCatchUp(s, schedule)) message += kNotPostedAutomatically;
  return message;
}

// "ScheduledTransaction" reads "scheduled transaction".
QString recordKindWords(const QString &recordType) {
  QString words;
  for (qsizetype i = 0; i < recordType.size(); ++i) {
    const QChar c = recordType.at(i);
    if (i > 0 && c.isUpper() && recordType.at(i - 1).isLower()) words += u' ';
    words += c;
  }
  return words.toLower();
}

QString fieldWords(const QString &field) {
  if (field == "children"_L1) return u"list of split lines"_s;
  if (field.isEmpty()) return u"text"_s;
  QString words = field;
  return words.replace(u'_', u' ');
}

// The document's default currency, else the one with the smallest id.
std::optional<qint64> baseCurrencyOf(const DocumentSnapshot &s) {
  if (s.defaultCurrencyId) return s.defaultCurrencyId;
  std::optional<qint64> smallest;
  for (const Currency &c : s.currencies) {
    if (!smallest || c.id < *smallest) smallest = c.id;
  }
  return smallest;
}

QString transactionWords(const DocumentSnapshot &s, const Transaction &t, const NumberMarks &marks) {
  const auto accounts = byId(s.accounts);
  const Account *account = accounts.value(t.accountId);
  const RowMoneyStyles styles = rowMoneyStyles(s.currencies, baseCurrencyOf(s), marks);
  const QString day = QString::number(t.date.year()) + u'-' + QString::number(t.date.month()).rightJustified(2, u'0') +
                      u'-' + QString::number(t.date.day()).rightJustified(2, u'0');
  return (account != nullptr ? account->name : QString()) + ", "_L1 + day + ", "_L1 +
         styles.of(account != nullptr ? account->currencyId : std::nullopt).format(t.amount);
}

}  // namespace

void checkDates(const DocumentSnapshot &s, AuditFindings &out) {
  if (s.datesNotTold > 0) {
    out.add("dates.not_told", FindingSeverity::inconsistent,
            s.datesNotTold == 1
                ? u"1 date may be one day off: Loftdesk could not tell in which time zone it was entered. Check it "
                  u"against your statements."_s
                : QString::number(s.datesNotTold) +
                      " dates may be one day off: Loftdesk could not tell in which time zone they were entered. "
                      "Check them against your statements."_L1);
  }
  if (s.datesCorrected > 0) {
    out.add("dates.corrected", FindingSeverity::hygiene,
            "Loftdesk corrected "_L1 + counted(s.datesCorrected, "date"_L1, "dates"_L1) +
                " that showed a different day on this computer than the day that was entered. A backup was made "
                "first."_L1);
  }
  if (s.datesNowKept > 0) {
    out.add("dates.now_kept", FindingSeverity::hygiene,
            s.datesNowKept == 1
                ? u"1 transaction was saved with the date left as today in an earlier version. Loftdesk cannot tell "
                  u"in which time zone, so it shows the day of this computer. Check its date if you have moved or use "
                  u"computers in different time zones."_s
                : QString::number(s.datesNowKept) +
                      " transactions were saved with the date left as today in an earlier version. Loftdesk cannot "
                      "tell in which time zone, so they show the day of this computer. Check their dates if you have "
                      "moved or use computers in different time zones."_L1);
  }
}

void checkMisimported(const DocumentSnapshot &s, AuditFindings &out, const NumberMarks &marks) {
  if (s.misimported.empty()) return;
  const auto schedules = byId(s.schedules);
  for (const MisimportedSchedule &item : s.misimported) {
    const ScheduledTransaction *schedule = schedules.value(item.scheduleId);
    if (schedule == nullptr) continue;
    out.add("schedule.misimported", FindingSeverity::inconsistent, misimportedMessage(s, item, *schedule, marks));
  }
}

void checkZeroAmount(const DocumentSnapshot &s, AuditFindings &out, const NumberMarks &marks) {
  if (s.zeroAmount.empty()) return;
  const auto schedules = byId(s.schedules);
  for (const ZeroAmountSchedule &item : s.zeroAmount) {
    const ScheduledTransaction *schedule = schedules.value(item.scheduleId);
    if (schedule == nullptr) continue;
    const QString label = inQuotes(auditScheduleLabel(s, *schedule, marks));
    QString message;
    if (item.formulaText.isEmpty()) {
      message = label +
                " has an amount of 0.00, so Loftdesk does not post it automatically. Post it yourself with Post now, "
                "or open it and type an amount."_L1;
    } else {
      message = label + " has an amount of 0.00. In Brackel its amount is worked out from "_L1 + item.formulaText +
                ", and Loftdesk does not calculate Brackel's formulas yet. Open the scheduled transaction and type "
                "the amount."_L1;
      if (schedule->automatic) message += kNotPostedAutomatically;
    }
    out.add("schedule.zero_amount", FindingSeverity::inconsistent, message + paymentsOfZero(item.zeroPaymentIds));
  }
}

void checkFormulaOffers(const DocumentSnapshot &s, AuditFindings &out, const NumberMarks &marks) {
  if (s.formulaOffers.empty()) return;
  const auto schedules = byId(s.schedules);
  for (const FormulaOffer &offer : s.formulaOffers) {
    const ScheduledTransaction *schedule = schedules.value(offer.scheduleId);
    if (schedule == nullptr) continue;
    out.offer("schedule.formula_offer", FindingSeverity::inconsistent,
              inQuotes(auditScheduleLabel(s, *schedule, marks)) +
                  " was imported without its formula. In Brackel its amount is worked out from "_L1 +
                  offer.shownFormula +
                  ", and Loftdesk can now keep that formula and work it out for each due date."_L1 +
                  paymentsOfZero(offer.zeroPaymentIds),
              std::make_shared<const FormulaOffer>(offer));
  }
}

QString carriedWords(int splitLineCount, int tagCount) {
  QStringList parts;
  if (splitLineCount > 0) parts << counted(splitLineCount, "split line"_L1, "split lines"_L1);
  if (tagCount > 0) parts << counted(tagCount, "tag"_L1, "tags"_L1);
  return parts.join(" and "_L1);
}

void checkSplitBills(const DocumentSnapshot &s, AuditFindings &out, const NumberMarks &marks) {
  if (s.splitBills.empty()) return;
  const auto schedules = byId(s.schedules);
  for (const SplitBillSchedule &item : s.splitBills) {
    const ScheduledTransaction *schedule = schedules.value(item.scheduleId);
    if (schedule == nullptr) continue;
    out.add("schedule.split_bill", FindingSeverity::inconsistent,
            inQuotes(auditScheduleLabel(s, *schedule, marks)) + ": In Brackel this bill has "_L1 +
                carriedWords(item.splitLineCount, item.tagCount) +
                ". Loftdesk keeps a schedule's amount only, so this schedule has none of them and every payment it "
                "posts is a plain one. Nothing was changed."_L1);
  }
}

void checkOversizeSyncRecords(const DocumentSnapshot &s, AuditFindings &out, const NumberMarks &marks) {
  if (s.oversizeSyncRecords.empty()) return;
  const auto transactions = byId(s.transactions);
  for (const OversizeSyncRecord &record : s.oversizeSyncRecords) {
    const Transaction *transaction = record.transactionId ? transactions.value(*record.transactionId) : nullptr;
    const QString what =
        transaction != nullptr ? transactionWords(s, *transaction, marks) : recordKindWords(record.recordType);
    out.add("sync.record_too_large", FindingSeverity::inconsistent,
            "Too large to sync: "_L1 + what + ". Its "_L1 + fieldWords(record.longestField) +
                " is too long; shorten it and the change will sync."_L1);
  }
}

}  // namespace pv
