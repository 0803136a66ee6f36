// The pieces the audit's checks share: the list they append findings to, the
// lookups by id and the one pass over each large table that collects what
// the checks report, and the integrity checks of the ledger's own shape
// (transfers, split lines, amounts, codes, currencies, overdue schedules,
// unconverted cash legs) and of what happened to the document. Used only by
// auditDocument; each check reads the snapshot or what a pass collected and
// never fails on rows the schema allows.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/money.h"
#include "database/access/doctor_repair.h"
#include "documents/doctor/internal/id_index.h"

namespace pv {

struct DocumentSnapshot;

// The rows one finding collects, in table order.
using FoundRows = std::vector<qint64>;

class AuditFindings {
 public:
  explicit AuditFindings(std::vector<AuditFinding>& out) : out_(out) {}

  // "<count><text>" when the count is not zero.
  void counted(const char* code, FindingSeverity severity, const std::set<qint64>& ids, const QString& text,
               std::optional<RepairAction> repair = std::nullopt) {
    if (ids.empty()) return;
    add(code, severity, QString::number(ids.size()) + text, std::move(repair));
  }
  void counted(const char* code, FindingSeverity severity, const FoundRows& rows, const QString& text) {
    counted(code, severity, std::set<qint64>(rows.begin(), rows.end()), text);
  }

  void add(const char* code, FindingSeverity severity, QString message,
           std::optional<RepairAction> repair = std::nullopt) {
    out_.push_back(AuditFinding{QString::fromLatin1(code), severity, std::move(message), std::move(repair), {}});
  }

  // A finding that carries a formula offer and no repair.
  void offer(const char* code, FindingSeverity severity, QString message, std::shared_ptr<const FormulaOffer> offer) {
    out_.push_back(AuditFinding{QString::fromLatin1(code), severity, std::move(message), {}, std::move(offer)});
  }

 private:
  std::vector<AuditFinding>& out_;
};

// The lookups by id that the checks share, built once per audit; that of
// the transactions by their pass.
struct AuditIndex {
  explicit AuditIndex(const DocumentSnapshot& s);
  internal::IdIndex accounts;
  internal::IdIndex transactions;
  internal::IdIndex categories;
  internal::IdIndex payees;
  internal::IdIndex tags;
  internal::IdIndex schedules;
  internal::IdIndex currencies;
  internal::IdIndex investments;
};

// What one pass over the transactions finds for the checks of references
// and of the ledger's shape; the same pass fills `index.transactions`.
struct TransactionFindings {
  FoundRows categoryGone;
  FoundRows payeeGone;
  FoundRows accountGone;
  FoundRows transferAccountGone;
  FoundRows missingDestination;
  FoundRows strayFields;
  FoundRows selfTransfer;
  FoundRows spanningPortfolios;
  FoundRows zeroAmount;
  FoundRows codeOutside;
};
[[nodiscard]] TransactionFindings scanTransactions(const DocumentSnapshot& s, AuditIndex& index);

// What one pass over the split lines finds; `sumOff` holds transaction ids.
struct SplitFindings {
  FoundRows orphan;
  FoundRows categoryGone;
  FoundRows transferAccountGone;
  FoundRows onTransfer;
  FoundRows sumOff;
};
[[nodiscard]] SplitFindings scanSplits(const DocumentSnapshot& s, const AuditIndex& index);

void checkTransferShape(const TransactionFindings& found, AuditFindings& out);
void checkTransferPortfolio(const TransactionFindings& found, AuditFindings& out);
void checkSplitSum(const SplitFindings& found, AuditFindings& out);
void checkSplitOnTransfer(const SplitFindings& found, AuditFindings& out);
void checkAmountZero(const TransactionFindings& found, AuditFindings& out);
void checkStateRange(const TransactionFindings& found, AuditFindings& out);
void checkCurrencyGarbled(const DocumentSnapshot& s, AuditFindings& out);
// Live schedules whose next date lies more than 90 days before `now`.
void checkScheduleStale(const DocumentSnapshot& s, AuditFindings& out, const QDateTime& now);
void checkBookedUnconverted(const DocumentSnapshot& s, const AuditIndex& index, AuditFindings& out,
                            const NumberMarks& marks);
void checkSplitSigns(const DocumentSnapshot& s, AuditFindings& out);
void checkSourcesCorrected(const DocumentSnapshot& s, AuditFindings& out);
void checkDates(const DocumentSnapshot& s, AuditFindings& out);
void checkMisimported(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks);
void checkZeroAmount(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks);
void checkFormulaOffers(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks);
void checkSplitBills(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks);
void checkOversizeSyncRecords(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks);
// "2 split lines and 1 tag": what a legacy bill carried.
[[nodiscard]] QString carriedWords(int splitLineCount, int tagCount);
void checkLastDowngrade(const DocumentSnapshot& s, AuditFindings& out);
void checkImportCopyKept(const DocumentSnapshot& s, AuditFindings& out);

}  // namespace pv
