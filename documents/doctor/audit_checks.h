// The pieces the audit's checks share: the list they append findings to and
// the integrity checks of the ledger's own shape (transfers, split lines,
// amounts, codes, currencies, overdue schedules, unconverted cash legs) and
// of what happened to the document. Used only by auditDocument; each check
// reads the snapshot and never fails on rows the schema allows.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/money.h"
#include "database/access/doctor_repair.h"

namespace pv {

struct DocumentSnapshot;

class AuditFindings {
 public:
  explicit AuditFindings(std::vector<AuditFinding>& out) : out_(out) {}

  // "<count><text>" when the count is not zero.
  void counted(const char* code, FindingSeverity severity, const std::set<qint64>& ids, const QString& text,
               std::optional<RepairAction> repair = std::nullopt) {
    if (ids.empty()) return;
    add(code, severity, QString::number(ids.size()) + text, std::move(repair));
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

void checkTransferShape(const DocumentSnapshot& s, AuditFindings& out);
void checkTransferPortfolio(const DocumentSnapshot& s, AuditFindings& out);
void checkSplitSum(const DocumentSnapshot& s, AuditFindings& out);
void checkSplitOnTransfer(const DocumentSnapshot& s, AuditFindings& out);
void checkAmountZero(const DocumentSnapshot& s, AuditFindings& out);
void checkStateRange(const DocumentSnapshot& s, AuditFindings& out);
void checkCurrencyGarbled(const DocumentSnapshot& s, AuditFindings& out);
// Live schedules whose next date lies more than 90 days before `now`.
void checkScheduleStale(const DocumentSnapshot& s, AuditFindings& out, const QDateTime& now);
void checkBookedUnconverted(const DocumentSnapshot& s, AuditFindings& out, const NumberMarks& marks);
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
