#include "documents/doctor/document_audit.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <set>

#include "app/text/app_localizations_en.h"
#include "app/text/schedule_formula_words.h"
#include "documents/doctor/audit_checks.h"
#include "documents/doctor/document_snapshot.h"
#include "investments/document_currencies.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// What the passes over the tables collected for the checks of references.
struct ReferenceRows {
  const TransactionFindings &transactions;
  const SplitFindings &splits;
  FoundRows tagLinks;
  FoundRows attachments;
  FoundRows scheduleCategories;
  FoundRows schedulePayees;
  FoundRows scheduleAccounts;
};

// An empty reference never points at nothing.
bool refersToMissing(const std::optional<qint64> &id, const internal::IdIndex &ids) {
  return id && !ids.contains(*id);
}

void scanTagLinks(const DocumentSnapshot &s, const AuditIndex &index, FoundRows &found) {
  for (const TransactionTag &link : s.transactionTags) {
    if (!index.transactions.contains(link.transactionId) || !index.tags.contains(link.tagId)) found.push_back(link.id);
  }
}

void scanSchedules(const DocumentSnapshot &s, const AuditIndex &index, ReferenceRows &found) {
  for (const ScheduledTransaction &st : s.schedules) {
    if (refersToMissing(st.categoryId, index.categories)) found.scheduleCategories.push_back(st.id);
    if (refersToMissing(st.payeeId, index.payees)) found.schedulePayees.push_back(st.id);
    if (!index.accounts.contains(st.accountId) || refersToMissing(st.transferAccountId, index.accounts)) {
      found.scheduleAccounts.push_back(st.id);
    }
  }
}

// The attachment rows whose transaction is gone, in one pass with the files
// beside them: files no live row names, and live rows whose file is gone.
void attachments(const DocumentSnapshot &s, const AuditIndex &index, FoundRows &orphans, qsizetype &stray,
                 FoundRows &missing) {
  const QSet<QString> files(s.attachmentFileNames.begin(), s.attachmentFileNames.end());
  QSet<QString> livePaths;
  livePaths.reserve(static_cast<qsizetype>(s.attachments.size()));
  for (const TransactionAttachment &a : s.attachments) {
    if (refersToMissing(a.transactionId, index.transactions)) orphans.push_back(a.id);
    if (a.deletedAt) continue;
    livePaths.insert(a.storedPath);
    if (!files.contains(a.storedPath)) missing.push_back(a.id);
  }
  stray = 0;
  for (const QString &name : files) {
    if (!livePaths.contains(name)) ++stray;
  }
}

void attachmentFiles(qsizetype stray, const FoundRows &missing, AuditFindings &out) {
  if (stray > 0) {
    out.add("orphan.attachments.strayFile", FindingSeverity::hygiene,
            QString::number(stray) +
                u" file(s) in the attachments folder are not referenced by any attachment \u2014 safe to delete, but "
                u"left for a manual decision."_s);
  }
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
  const FoundRows &(*rows)(const ReferenceRows &);
  bool attachmentFilesAfter = false;  // the file checks belong with it
};

const ReferenceCheck kReferenceChecks[] = {
    {"orphan.splits", " split line(s) reference a transaction that no longer exists.", ReferenceRepair::deleteRows,
     nullptr, [](const ReferenceRows &r) -> const FoundRows & { return r.splits.orphan; }},
    {"orphan.tagLinks", " tag assignment(s) reference a missing transaction or tag.", ReferenceRepair::deleteRows,
     nullptr, [](const ReferenceRows &r) -> const FoundRows & { return r.tagLinks; }},
    {"orphan.attachments.row", " attachment(s) reference a transaction that no longer exists.",
     ReferenceRepair::deleteRows, nullptr, [](const ReferenceRows &r) -> const FoundRows & { return r.attachments; },
     true},
    {"dangling.category.transactions", " transaction(s) reference a category that no longer exists.",
     ReferenceRepair::clearColumn, "categoryId",
     [](const ReferenceRows &r) -> const FoundRows & { return r.transactions.categoryGone; }},
    {"dangling.category.splits", " split line(s) reference a category that no longer exists.",
     ReferenceRepair::clearColumn, "categoryId",
     [](const ReferenceRows &r) -> const FoundRows & { return r.splits.categoryGone; }},
    {"dangling.category.scheduled", " scheduled transaction(s) reference a category that no longer exists.",
     ReferenceRepair::clearColumn, "categoryId",
     [](const ReferenceRows &r) -> const FoundRows & { return r.scheduleCategories; }},
    {"dangling.payee.transactions", " transaction(s) reference a payee that no longer exists.",
     ReferenceRepair::clearColumn, "payeeId",
     [](const ReferenceRows &r) -> const FoundRows & { return r.transactions.payeeGone; }},
    {"dangling.payee.scheduled", " scheduled transaction(s) reference a payee that no longer exists.",
     ReferenceRepair::clearColumn, "payeeId",
     [](const ReferenceRows &r) -> const FoundRows & { return r.schedulePayees; }},
    {"dangling.account.transactions", " transaction(s) belong to an account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const ReferenceRows &r) -> const FoundRows & { return r.transactions.accountGone; }},
    {"dangling.account.transferTransactions", " transfer(s) point to a destination account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const ReferenceRows &r) -> const FoundRows & { return r.transactions.transferAccountGone; }},
    {"dangling.account.splits", " split line(s) transfer into an account that no longer exists.",
     ReferenceRepair::none, nullptr,
     [](const ReferenceRows &r) -> const FoundRows & { return r.splits.transferAccountGone; }},
    {"dangling.account.scheduled", " scheduled transaction(s) reference an account that no longer exists.",
     ReferenceRepair::none, nullptr, [](const ReferenceRows &r) -> const FoundRows & { return r.scheduleAccounts; }},
};

void checkReferences(const DocumentSnapshot &s, const AuditIndex &index, const TransactionFindings &transactions,
                     const SplitFindings &splits, AuditFindings &out) {
  ReferenceRows found{transactions, splits, {}, {}, {}, {}, {}};
  scanTagLinks(s, index, found.tagLinks);
  qsizetype strayFiles = 0;
  FoundRows missingFiles;
  attachments(s, index, found.attachments, strayFiles, missingFiles);
  scanSchedules(s, index, found);
  for (const ReferenceCheck &check : kReferenceChecks) {
    const FoundRows &collected = check.rows(found);
    const std::set<qint64> rows(collected.begin(), collected.end());
    std::optional<RepairAction> repair;
    if (check.repair == ReferenceRepair::deleteRows) repair = DeleteRows{rows};
    if (check.repair == ReferenceRepair::clearColumn) repair = NullifyColumn{rows, QString::fromLatin1(check.column)};
    out.counted(check.code, FindingSeverity::corrupt, rows, QString::fromLatin1(check.text), std::move(repair));
    if (check.attachmentFilesAfter) attachmentFiles(strayFiles, missingFiles, out);
  }
}

QString quoted(const QString &text) { return u"\u201C"_s + text + u"\u201D"_s; }

// The doctor's findings are English; their formula reasons are the catalogue's.
const AppLocalizations &englishCatalogue() {
  static const AppLocalizationsEn catalogue;
  return catalogue;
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

void checkUnworkableFormulas(const DocumentSnapshot &s, const AuditIndex &index, AuditFindings &out) {
  for (const UnworkableFormula &item : s.unworkableFormulas) {
    const ScheduledTransaction *schedule = index.schedules.row(s.schedules, item.scheduleId);
    if (schedule == nullptr) continue;
    QString name = schedule->comment.trimmed();
    if (name.isEmpty()) {
      if (const Account *account = index.accounts.row(s.accounts, schedule->accountId)) name = account->name;
    }
    out.add("schedule.formula_unworkable", FindingSeverity::inconsistent,
            quoted(name) + " takes its amount from a formula that cannot be worked out ("_L1 +
                scheduleFormulaReason(englishCatalogue(), item.fault, item.detail) +
                "). It is not posted automatically until the formula can be worked out."_L1);
  }
}

void heldLines(const DocumentSnapshot &s, const AuditIndex &index, AuditFindings &out, const NumberMarks &marks) {
  for (const HeldLineSchedule &item : s.heldLines) {
    const ScheduledTransaction *schedule = index.schedules.row(s.schedules, item.scheduleId);
    if (schedule == nullptr) continue;
    const QString label = quoted(auditScheduleLabel(s, *schedule, marks));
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

QString auditScheduleLabel(const DocumentSnapshot &snapshot, const ScheduledTransaction &schedule,
                           const NumberMarks &marks) {
  const Account *account = accountById(snapshot, schedule.accountId);
  const RowMoneyStyles styles = rowMoneyStyles(snapshot.currencies, baseCurrencyId(snapshot), marks);
  const MoneyStyle &style = styles.of(account != nullptr ? account->currencyId : std::nullopt);
  QString label = (account != nullptr ? account->name : QString()) + ", "_L1 + style.format(schedule.amount);
  const QString comment = schedule.comment.trimmed();
  if (!comment.isEmpty()) label += ", "_L1 + comment;
  return label;
}

AuditReport auditDocument(const DocumentSnapshot &snapshot, const QDateTime &now, const NumberMarks &marks) {
  AuditIndex index(snapshot);
  const TransactionFindings transactions = scanTransactions(snapshot, index);
  const SplitFindings splits = scanSplits(snapshot, index);
  AuditReport report;
  AuditFindings out(report.findings);
  checkReferences(snapshot, index, transactions, splits, out);
  checkTransferShape(transactions, out);
  checkTransferPortfolio(transactions, out);
  checkSplitSum(splits, out);
  checkSplitOnTransfer(splits, out);
  checkAmountZero(transactions, out);
  checkStateRange(transactions, out);
  checkCurrencyGarbled(snapshot, out);
  checkScheduleStale(snapshot, out, now);
  checkBookedUnconverted(snapshot, index, out, marks);
  checkSplitSigns(snapshot, out);
  checkSourcesCorrected(snapshot, out);
  checkDates(snapshot, out);
  checkMisimported(snapshot, out, marks);
  checkZeroAmount(snapshot, out, marks);
  checkFormulaOffers(snapshot, out, marks);
  checkUnworkableFormulas(snapshot, index, out);
  checkSplitBills(snapshot, out, marks);
  heldLines(snapshot, index, out, marks);
  checkOversizeSyncRecords(snapshot, out, marks);
  checkLastDowngrade(snapshot, out);
  checkImportCopyKept(snapshot, out);
  return report;
}

}  // namespace pv
