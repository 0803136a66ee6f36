#include "documents/doctor/legacy_schedules.h"

#include <QHash>
#include <map>

#include "core/legacy_amounts.h"
#include "core/schedule.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Far beyond any schedule's posted history.
constexpr int kPostingDateLimit = 20000;

QString legacyDayText(QDate day) {
  return QString::number(day.year()) + u'-' + QString::number(day.month()) + u'-' + QString::number(day.day());
}

QString amountText(const Decimal& amount) { return byTheImportRule(amount).toString(); }

class AccountNames {
 public:
  explicit AccountNames(const std::vector<Account>& accounts) {
    for (const Account& account : accounts) names_.insert(account.id, account.name);
  }
  [[nodiscard]] QString of(qint64 id) const { return names_.value(id); }

 private:
  QHash<qint64, QString> names_;
};

QString scheduleKey(const AccountNames& names, const ScheduledTransaction& schedule) {
  return names.of(schedule.accountId) + u'|' + legacyDayText(schedule.anchorDate) + u'|' + schedule.comment.trimmed();
}

QString scheduleLongKey(const AccountNames& names, const ScheduledTransaction& schedule) {
  return names.of(schedule.accountId) + u'|' + legacyDayText(schedule.anchorDate) + u'|' + amountText(schedule.amount) +
         u'|' + schedule.comment.trimmed();
}

bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

using BillGroups = std::map<QString, std::vector<const OriginalSchedule*>>;

// The group's first bill when the schedule may be paired with it: the group
// is not empty, every bill agrees with its first, and it holds at least as
// many bills as there are considered schedules with the key.
template <class Agree>
const OriginalSchedule* pairedBill(const BillGroups& groups, const QString& key, qsizetype schedulesWithKey,
                                   Agree agree) {
  const auto group = groups.find(key);
  if (group == groups.end() || group->second.empty()) return nullptr;
  const OriginalSchedule* first = group->second.front();
  for (const OriginalSchedule* bill : group->second) {
    if (!agree(*first, *bill)) return nullptr;
  }
  if (static_cast<qsizetype>(group->second.size()) < schedulesWithKey) return nullptr;
  return first;
}

QHash<QString, qint64> liveTransactionIdsByUid(const std::vector<Transaction>& transactions) {
  QHash<QString, qint64> ids;
  for (const Transaction& t : transactions) {
    if (!t.deletedAt && t.uid) ids.insert(*t.uid, t.id);
  }
  return ids;
}

QList<QDate> postedDates(const ScheduledTransaction& schedule) {
  if (!schedule.lastPostedDate) return {};
  return scheduledPostingDates(schedule.anchorDate, fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode)),
                               schedule.anchorDate, *schedule.lastPostedDate,
                               PostingLimits{.limit = kPostingDateLimit});
}

// The live occurrence transactions of the posted dates whose amount is 0.
std::vector<qint64> zeroPaymentIds(const ScheduledTransaction& schedule, const QHash<QString, qint64>& idsByUid,
                                   const QHash<qint64, const Transaction*>& byId) {
  std::vector<qint64> ids;
  if (!schedule.uid || !schedule.lastPostedDate) return ids;
  for (const QDate day : postedDates(schedule)) {
    const auto found = idsByUid.constFind(occurrenceTransactionUid(*schedule.uid, day));
    if (found == idsByUid.constEnd()) continue;
    const Transaction* occurrence = byId.value(*found);
    if (occurrence != nullptr && occurrence->amount.isZero()) ids.push_back(*found);
  }
  return ids;
}

QHash<qint64, const Transaction*> transactionsById(const std::vector<Transaction>& transactions) {
  QHash<qint64, const Transaction*> byId;
  for (const Transaction& t : transactions) byId.insert(t.id, &t);
  return byId;
}

template <class KeyOf>
QHash<QString, qsizetype> countByKey(const std::vector<const ScheduledTransaction*>& schedules, KeyOf keyOf) {
  QHash<QString, qsizetype> counts;
  for (const ScheduledTransaction* schedule : schedules) ++counts[keyOf(*schedule)];
  return counts;
}

std::vector<const ScheduledTransaction*> liveSchedules(const std::vector<ScheduledTransaction>& schedules,
                                                       bool withoutFormulaOnly) {
  std::vector<const ScheduledTransaction*> live;
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.deletedAt) continue;
    if (withoutFormulaOnly && scheduleHasFormula(schedule)) continue;
    live.push_back(&schedule);
  }
  return live;
}

BillGroups groupByShortKey(const std::vector<OriginalSchedule>& bills,
                           const std::function<bool(const OriginalSchedule&)>& keep = {}) {
  BillGroups groups;
  for (const OriginalSchedule& bill : bills) {
    if (!keep || keep(bill)) groups[legacyBillKey(bill)].push_back(&bill);
  }
  return groups;
}

}  // namespace

std::vector<OriginalSchedule> originalSchedulesOf(const QString& payload, const LegacyPlanReader& readPlan) {
  qsizetype start = 0;
  while (start < payload.size() && payload.at(start).isSpace()) ++start;
  if (start >= payload.size() || payload.at(start) != u'{' || !readPlan) return {};
  const std::optional<LegacyPlan> plan = readPlan(payload);
  if (!plan) return {};
  QHash<qint64, QString> names;
  for (const LegacyPlanAccount& account : plan->accounts) names.insert(account.legacyId, account.name);
  std::vector<OriginalSchedule> bills;
  bills.reserve(plan->bills.size());
  for (const LegacyPlanBill& bill : plan->bills) {
    OriginalSchedule original;
    original.accountName = names.value(bill.accountId);
    original.nextDate = bill.nextDate;
    original.amount = bill.amountFormula ? Decimal::parse(QStringView(*bill.amountFormula)).value_or(Decimal())
                                         : bill.amount;
    original.comment = bill.comment.trimmed();
    original.typeCode = bill.typeCode;
    original.frequencyCode = bill.frequencyCode;
    if (bill.transferAccountId) original.transferAccountName = names.value(*bill.transferAccountId);
    if (bill.remainingPayments && *bill.remainingPayments >= 1) original.remainingPayments = bill.remainingPayments;
    original.expressionText = bill.expressionText;
    original.amountFormula = bill.amountFormula;
    original.transferFormula = bill.transferFormula;
    original.splitLineCount = bill.splitLineCount;
    original.tagCount = bill.tagCount;
    bills.push_back(std::move(original));
  }
  return bills;
}

QString legacyBillKey(const OriginalSchedule& bill) {
  return bill.accountName + u'|' + legacyDayText(bill.nextDate) + u'|' + bill.comment;
}

QString legacyBillLongKey(const OriginalSchedule& bill, const Decimal& amount) {
  return bill.accountName + u'|' + legacyDayText(bill.nextDate) + u'|' + amountText(amount) + u'|' + bill.comment;
}

std::vector<MisimportedSchedule> findMisimportedSchedules(const std::vector<Account>& accounts,
                                                          const std::vector<OriginalSchedule>& bills,
                                                          const std::vector<ScheduledTransaction>& schedules,
                                                          const std::vector<Transaction>& transactions) {
  const AccountNames names(accounts);
  BillGroups groups;
  for (const OriginalSchedule& bill : bills) {
    groups[legacyBillLongKey(bill, bill.amount)].push_back(&bill);
    // A bill worked out from an expression may have been imported as 0.
    if (!bill.expressionText.isEmpty() && !bill.amount.isZero()) {
      groups[legacyBillLongKey(bill, Decimal())].push_back(&bill);
    }
  }
  const std::vector<const ScheduledTransaction*> considered = liveSchedules(schedules, false);
  const auto keyOf = [&names](const ScheduledTransaction& s) { return scheduleLongKey(names, s); };
  const QHash<QString, qsizetype> counts = countByKey(considered, keyOf);
  const QHash<QString, qint64> idsByUid = liveTransactionIdsByUid(transactions);
  const auto agree = [](const OriginalSchedule& a, const OriginalSchedule& b) {
    return a.typeCode == b.typeCode && a.frequencyCode == b.frequencyCode &&
           a.transferAccountName == b.transferAccountName && a.remainingPayments == b.remainingPayments;
  };

  std::vector<MisimportedSchedule> found;
  for (const ScheduledTransaction* schedule : considered) {
    const QString key = keyOf(*schedule);
    const OriginalSchedule* bill = pairedBill(groups, key, counts.value(key), agree);
    if (bill == nullptr) continue;
    const bool transferMissing = bill->transferAccountName.has_value() && !schedule->transferAccountId;
    const bool paymentsMissing = bill->remainingPayments.has_value() && !schedule->remainingPayments;
    if (schedule->type == bill->typeCode && schedule->frequencyCode == bill->frequencyCode && !transferMissing &&
        !paymentsMissing) {
      continue;
    }
    const QList<QDate> dates = postedDates(*schedule);
    std::vector<qint64> posted;
    if (schedule->uid) {
      for (const QDate day : dates) {
        const auto id = idsByUid.constFind(occurrenceTransactionUid(*schedule->uid, day));
        if (id != idsByUid.constEnd()) posted.push_back(*id);
      }
    }
    const bool monthly = fromCode<FrequencyType>(static_cast<int>(schedule->frequencyCode)) == FrequencyType::oneMonth;
    const bool lowerBound = schedule->lastPostedDate.has_value() &&
                            !(monthly && static_cast<qsizetype>(posted.size()) >= dates.size());
    found.push_back(MisimportedSchedule{
        .scheduleId = schedule->id,
        .typeCode = schedule->type,
        .frequencyCode = schedule->frequencyCode,
        .legacyTypeCode = bill->typeCode,
        .legacyFrequencyCode = bill->frequencyCode,
        .postedTransactionIds = std::move(posted),
        .transferMissing = transferMissing,
        .missingPayments = paymentsMissing ? bill->remainingPayments : std::nullopt,
        .transferAccountName = transferMissing ? bill->transferAccountName : std::nullopt,
        .postedCountIsLowerBound = lowerBound,
    });
  }
  return found;
}

std::vector<SplitBillSchedule> findSplitBillSchedules(const std::vector<Account>& accounts,
                                                      const std::vector<OriginalSchedule>& bills,
                                                      const std::vector<ScheduledTransaction>& schedules) {
  const AccountNames names(accounts);
  const BillGroups groups = groupByShortKey(bills);
  const std::vector<const ScheduledTransaction*> considered = liveSchedules(schedules, false);
  const auto keyOf = [&names](const ScheduledTransaction& s) { return scheduleKey(names, s); };
  const QHash<QString, qsizetype> counts = countByKey(considered, keyOf);
  const auto agree = [](const OriginalSchedule& a, const OriginalSchedule& b) {
    return a.splitLineCount == b.splitLineCount && a.tagCount == b.tagCount;
  };
  std::vector<SplitBillSchedule> found;
  for (const ScheduledTransaction* schedule : considered) {
    const QString key = keyOf(*schedule);
    const OriginalSchedule* bill = pairedBill(groups, key, counts.value(key), agree);
    if (bill == nullptr || (bill->splitLineCount <= 0 && bill->tagCount <= 0)) continue;
    if (hasText(schedule->children)) continue;
    found.push_back(SplitBillSchedule{schedule->id, bill->splitLineCount, bill->tagCount});
  }
  return found;
}

std::vector<ZeroAmountSchedule> findZeroAmountSchedules(const std::vector<Account>& accounts,
                                                        const std::set<qint64>& offeredScheduleIds,
                                                        const std::vector<OriginalSchedule>& bills,
                                                        const std::vector<ScheduledTransaction>& schedules,
                                                        const std::vector<Transaction>& transactions) {
  const AccountNames names(accounts);
  const BillGroups groups = groupByShortKey(
      bills, [](const OriginalSchedule& bill) { return !bill.expressionText.isEmpty() || bill.amount.isZero(); });
  std::vector<const ScheduledTransaction*> considered;
  for (const ScheduledTransaction* schedule : liveSchedules(schedules, true)) {
    if (schedule->amount.isZero() && !offeredScheduleIds.contains(schedule->id)) considered.push_back(schedule);
  }
  const auto keyOf = [&names](const ScheduledTransaction& s) { return scheduleKey(names, s); };
  const QHash<QString, qsizetype> counts = countByKey(considered, keyOf);
  const QHash<QString, qint64> idsByUid = liveTransactionIdsByUid(transactions);
  const QHash<qint64, const Transaction*> byId = transactionsById(transactions);
  const auto agree = [](const OriginalSchedule& a, const OriginalSchedule& b) {
    return a.expressionText == b.expressionText;
  };
  std::vector<ZeroAmountSchedule> found;
  for (const ScheduledTransaction* schedule : considered) {
    const QString key = keyOf(*schedule);
    const OriginalSchedule* bill = pairedBill(groups, key, counts.value(key), agree);
    QString formula = bill != nullptr ? bill->expressionText : QString();
    if (plainNumberExpression(formula)) formula.clear();
    if (formula.isEmpty() && !schedule->automatic) continue;
    found.push_back(ZeroAmountSchedule{schedule->id, formula, zeroPaymentIds(*schedule, idsByUid, byId)});
  }
  return found;
}

std::vector<FormulaOffer> findFormulaOffers(const std::vector<Account>& accounts,
                                            const std::vector<OriginalSchedule>& bills,
                                            const std::vector<ScheduledTransaction>& schedules,
                                            const std::vector<Transaction>& transactions) {
  const AccountNames names(accounts);
  const BillGroups groups = groupByShortKey(bills);
  const std::vector<const ScheduledTransaction*> considered = liveSchedules(schedules, true);
  const auto keyOf = [&names](const ScheduledTransaction& s) { return scheduleKey(names, s); };
  const QHash<QString, qsizetype> counts = countByKey(considered, keyOf);
  const QHash<QString, qint64> idsByUid = liveTransactionIdsByUid(transactions);
  const QHash<qint64, const Transaction*> byId = transactionsById(transactions);
  const auto agree = [](const OriginalSchedule& a, const OriginalSchedule& b) {
    return a.amountFormula == b.amountFormula && a.transferFormula == b.transferFormula;
  };
  std::vector<FormulaOffer> offers;
  for (const ScheduledTransaction* schedule : considered) {
    const QString key = keyOf(*schedule);
    const OriginalSchedule* bill = pairedBill(groups, key, counts.value(key), agree);
    if (bill == nullptr || !bill->amountFormula) continue;
    if (!(schedule->amount == bill->amount) || schedule->type != bill->typeCode) continue;
    QString shown = bill->expressionText;
    if (shown.isEmpty() || plainNumberExpression(shown)) shown = bill->transferFormula.value_or(*bill->amountFormula);
    offers.push_back(FormulaOffer{schedule->id, shown, *bill->amountFormula, bill->transferFormula,
                                  zeroPaymentIds(*schedule, idsByUid, byId)});
  }
  return offers;
}

}  // namespace pv
