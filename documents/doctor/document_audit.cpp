#include "documents/doctor/document_audit.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <set>

#include "documents/doctor/audit_checks.h"
#include "documents/doctor/document_currencies.h"
#include "documents/doctor/document_snapshot.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

using IdSet = QSet<qint64>;

template <class Row>
IdSet idsOf(const std::vector<Row> &rows) {
  IdSet ids;
  ids.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row &row : rows) ids.insert(row.id);
  return ids;
}

// An empty reference never points at nothing.
bool pointsAtNothing(const std::optional<qint64> &id, const IdSet &ids) { return id && !ids.contains(*id); }
bool pointsAtNothing(qint64 id, const IdSet &ids) { return !ids.contains(id); }

struct AuditIds {
  IdSet accounts;
  IdSet transactions;
  IdSet categories;
  IdSet payees;
  IdSet tags;
  IdSet schedules;
};

template <class Row, class PointsAtNothing>
std::set<qint64> rowsWhere(const std::vector<Row> &rows, PointsAtNothing points) {
  std::set<qint64> found;
  for (const Row &row : rows) {
    if (points(row)) found.insert(row.id);
  }
  return found;
}

// The attachment files beside the rows: files no live row names, and live
// rows whose file is gone.
void attachmentFiles(const DocumentSnapshot &s, AuditFindings &out) {
  QSet<QString> livePaths;
  for (const TransactionAttachment &a : s.attachments) {
    if (!a.deletedAt) livePaths.insert(a.storedPath);
  }
  const QSet<QString> files(s.attachmentFileNames.begin(), s.attachmentFileNames.end());
  qsizetype stray = 0;
  for (const QString &name : files) {
    if (!livePaths.contains(name)) ++stray;
  }
  if (stray > 0) {
    out.add("orphan.attachments.strayFile", FindingSeverity::hygiene,
            QString::number(stray) +
                u" file(s) in the attachments folder are not referenced by any attachment \u2014 safe to delete, but "
                u"left for a manual decision."_s);
  }
  const std::set<qint64> missing = rowsWhere(
      s.attachments, [&](const TransactionAttachment &a) { return !a.deletedAt && !files.contains(a.storedPath); });
  out.counted("orphan.attachments.missingFile", FindingSeverity::inconsistent, missing,
              " attachment(s) point to a file that no longer exists in the document's attachments folder."_L1);
}

// The checks of references that point at nothing, in the report's order:
// rows whose parent is gone are deleted, references to a missing category
// or payee are cleared, and those to a missing account only reported.
enum class ReferenceRepair { none, deleteRows, clearColumn };

struct ReferenceCheck {
  const char *code;
  const char *text;  // after the count
  ReferenceRepair repair;
  const char *column;  // the column cleared
  std::set<qint64> (*rows)(const DocumentSnapshot &, const AuditIds &);
  void (*alongside)(const DocumentSnapshot &, AuditFindings &) = nullptr;  // the checks that belong with it
};

const ReferenceCheck kReferenceChecks[] = {
    {"orphan.splits", " split line(s) reference a transaction that no longer exists.", ReferenceRepair::deleteRows,
     nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.splits, [&](const TransactionSplit &split) {
         return pointsAtNothing(split.transactionId, ids.transactions);
       });
     }},
    {"orphan.tagLinks", " tag assignment(s) reference a missing transaction or tag.", ReferenceRepair::deleteRows,
     nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.transactionTags, [&](const TransactionTag &link) {
         return pointsAtNothing(link.transactionId, ids.transactions) || pointsAtNothing(link.tagId, ids.tags);
       });
     }},
    {"orphan.attachments.row", " attachment(s) reference a transaction that no longer exists.",
     ReferenceRepair::deleteRows, nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.attachments, [&](const TransactionAttachment &a) {
         return pointsAtNothing(a.transactionId, ids.transactions);
       });
     },
     attachmentFiles},
    {"dangling.category.transactions", " transaction(s) reference a category that no longer exists.",
     ReferenceRepair::clearColumn, "categoryId",
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.transactions,
                        [&](const Transaction &t) { return pointsAtNothing(t.categoryId, ids.categories); });
     }},
    {"dangling.category.splits", " split line(s) reference a category that no longer exists.",
     ReferenceRepair::clearColumn, "categoryId",
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.splits,
                        [&](const TransactionSplit &split) { return pointsAtNothing(split.categoryId, ids.categories); });
     }},
    {"dangling.category.scheduled", " scheduled transaction(s) reference a category that no longer exists.",
     ReferenceRepair::clearColumn, "categoryId",
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.schedules,
                        [&](const ScheduledTransaction &st) { return pointsAtNothing(st.categoryId, ids.categories); });
     }},
    {"dangling.payee.transactions", " transaction(s) reference a payee that no longer exists.",
     ReferenceRepair::clearColumn, "payeeId",
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.transactions, [&](const Transaction &t) { return pointsAtNothing(t.payeeId, ids.payees); });
     }},
    {"dangling.payee.scheduled", " scheduled transaction(s) reference a payee that no longer exists.",
     ReferenceRepair::clearColumn, "payeeId",
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.schedules,
                        [&](const ScheduledTransaction &st) { return pointsAtNothing(st.payeeId, ids.payees); });
     }},
    {"dangling.account.transactions", " transaction(s) belong to an account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.transactions,
                        [&](const Transaction &t) { return pointsAtNothing(t.accountId, ids.accounts); });
     }},
    {"dangling.account.transferTransactions", " transfer(s) point to a destination account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.transactions,
                        [&](const Transaction &t) { return pointsAtNothing(t.transferAccountId, ids.accounts); });
     }},
    {"dangling.account.splits", " split line(s) transfer into an account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.splits, [&](const TransactionSplit &split) {
         return pointsAtNothing(split.transferAccountId, ids.accounts);
       });
     }},
    {"dangling.account.scheduled", " scheduled transaction(s) reference an account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const DocumentSnapshot &s, const AuditIds &ids) {
       return rowsWhere(s.schedules, [&](const ScheduledTransaction &st) {
         return pointsAtNothing(st.accountId, ids.accounts) || pointsAtNothing(st.transferAccountId, ids.accounts);
       });
     }},
};

void checkReferences(const DocumentSnapshot &s, const AuditIds &ids, AuditFindings &out) {
  for (const ReferenceCheck &check : kReferenceChecks) {
    const std::set<qint64> rows = check.rows(s, ids);
    std::optional<RepairAction> repair;
    if (check.repair == ReferenceRepair::deleteRows) repair = DeleteRows{rows};
    if (check.repair == ReferenceRepair::clearColumn) repair = NullifyColumn{rows, QString::fromLatin1(check.column)};
    out.counted(check.code, FindingSeverity::corrupt, rows, QString::fromLatin1(check.text), std::move(repair));
    if (check.alongside != nullptr) check.alongside(s, out);
  }
}

QString quoted(const QString &text) { return u"\u201C"_s + text + u"\u201D"_s; }

const ScheduledTransaction *scheduleById(const DocumentSnapshot &s, qint64 id) {
  const auto found = std::find_if(s.schedules.begin(), s.schedules.end(),
                                  [id](const ScheduledTransaction &st) { return st.id == id; });
  return found == s.schedules.end() ? nullptr : &*found;
}

const Account *accountById(const DocumentSnapshot &s, qint64 id) {
  const auto found = std::find_if(s.accounts.begin(), s.accounts.end(), [id](const Account &a) { return a.id == id; });
  return found == s.accounts.end() ? nullptr : &*found;
}

// The document's default currency, else the one with the smallest id.
std::optional<qint64> baseCurrencyId(const DocumentSnapshot &s) {
  if (s.defaultCurrencyId) return s.defaultCurrencyId;
  std::optional<qint64> smallest;
  for (const Currency &c : s.currencies) {
    if (!smallest || c.id < *smallest) smallest = c.id;
  }
  return smallest;
}

void unworkableFormulas(const DocumentSnapshot &s, AuditFindings &out) {
  for (const UnworkableFormula &item : s.unworkableFormulas) {
    const ScheduledTransaction *schedule = scheduleById(s, item.scheduleId);
    if (schedule == nullptr) continue;
    QString name = schedule->comment.trimmed();
    if (name.isEmpty()) {
      if (const Account *account = accountById(s, schedule->accountId)) name = account->name;
    }
    out.add("schedule.formula_unworkable", FindingSeverity::inconsistent,
            quoted(name) + " takes its amount from a formula that cannot be worked out ("_L1 +
                scheduleFormulaReason(item.fault, item.detail.value_or(QString())) +
                "). It is not posted automatically until the formula can be worked out."_L1);
  }
}

void heldLines(const DocumentSnapshot &s, AuditFindings &out, const NumberMarks &marks) {
  for (const HeldLineSchedule &item : s.heldLines) {
    const ScheduledTransaction *schedule = scheduleById(s, item.scheduleId);
    if (schedule == nullptr) continue;
    const QString label = quoted(scheduleLabel(s, *schedule, marks));
    const QString message =
        item.issue == ScheduleLinesIssue::formula && !item.lineFormulas.isEmpty()
            ? label + " has a split line with the formula "_L1 + item.lineFormulas.join(", "_L1) +
                  ", which Loftdesk doesn't calculate. It stays due and isn't posted automatically."_L1
            : label +
                  " has split lines that can't be posted as they are (for "
                  "example, they don't add up to its amount, "
                  "or a category, account or tag they name isn't in this document), so it stays due."_L1;
    out.add("schedule.lines_held", FindingSeverity::inconsistent, message);
  }
}

}  // namespace

QString scheduleLabel(const DocumentSnapshot &snapshot, const ScheduledTransaction &schedule,
                      const NumberMarks &marks) {
  const Account *account = accountById(snapshot, schedule.accountId);
  const DocumentMoneyStyles styles = documentMoneyStyles(snapshot.currencies, baseCurrencyId(snapshot), marks);
  const MoneyStyle &style = styles.of(account != nullptr ? account->currencyId : std::nullopt);
  QString label = (account != nullptr ? account->name : QString()) + ", "_L1 + style.format(schedule.amount);
  const QString comment = schedule.comment.trimmed();
  if (!comment.isEmpty()) label += ", "_L1 + comment;
  return label;
}

QString scheduleFormulaReason(std::optional<AmountExpressionFault> fault, const QString &detail) {
  if (fault) {
    switch (*fault) {
      case AmountExpressionFault::unknownAccount:
        return "no account is named "_L1 + quoted(detail);
      case AmountExpressionFault::ambiguousAccountName:
        return "two accounts are named "_L1 + quoted(detail);
      case AmountExpressionFault::otherCurrency:
        return quoted(detail) + " is in another currency"_L1;
      case AmountExpressionFault::badDate:
        return quoted(detail) + " is not a date"_L1;
      case AmountExpressionFault::notCalculable:
      case AmountExpressionFault::ambiguous:
        break;
    }
  }
  return u"something it needs is missing or wrong"_s;
}

AuditReport auditDocument(const DocumentSnapshot &snapshot, const QDateTime &now, const NumberMarks &marks) {
  const AuditIds ids{idsOf(snapshot.accounts), idsOf(snapshot.transactions), idsOf(snapshot.categories),
                     idsOf(snapshot.payees),   idsOf(snapshot.tags),         idsOf(snapshot.schedules)};
  AuditReport report;
  AuditFindings out(report.findings);
  checkReferences(snapshot, ids, out);
  checkTransferShape(snapshot, out);
  checkTransferPortfolio(snapshot, out);
  checkSplitSum(snapshot, out);
  checkSplitOnTransfer(snapshot, out);
  checkAmountZero(snapshot, out);
  checkStateRange(snapshot, out);
  checkCurrencyGarbled(snapshot, out);
  checkScheduleStale(snapshot, out, now);
  checkBookedUnconverted(snapshot, out, marks);
  checkSplitSigns(snapshot, out);
  checkSourcesCorrected(snapshot, out);
  checkDates(snapshot, out);
  checkMisimported(snapshot, out, marks);
  checkZeroAmount(snapshot, out, marks);
  checkFormulaOffers(snapshot, out, marks);
  unworkableFormulas(snapshot, out);
  checkSplitBills(snapshot, out, marks);
  heldLines(snapshot, out, marks);
  checkOversizeSyncRecords(snapshot, out, marks);
  checkLastDowngrade(snapshot, out);
  checkImportCopyKept(snapshot, out);
  return report;
}

}  // namespace pv
