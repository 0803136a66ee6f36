// The one-time correction of split lines that earlier imports stored with
// the wrong sign: each stored split transaction is compared with the same
// transaction of the kept export (the import stash), and a line whose sign
// the export gives otherwise is flipped, only when the lines then add up,
// only after a backup, and only in documents that the current import did
// not write. What it cannot decide it leaves and lists in its report.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <optional>
#include <vector>

#include "core/decimal.h"
#include "database/migration/uid_repairs.h"
#include "documents/post_open/import_corrections.h"

namespace pv {

class AppDatabase;

struct StoredSplitLine {
  qint64 splitId = 0;
  Decimal amount;
  std::optional<QString> category;
  std::optional<QString> transferAccount;
  QString comment;
};

struct StoredSplit {
  qint64 transactionId = 0;
  QDate date;
  int type = 0;
  Decimal amount;
  std::optional<QString> comment;
  std::optional<QString> number;
  std::vector<StoredSplitLine> lines;  // ascending split id
};

struct KeptSplitLine {
  Decimal amount;  // negative against its transaction's direction
  std::optional<QString> category;
  std::optional<QString> transferAccount;
  QString comment;
};

struct KeptSplit {
  std::vector<KeptSplitLine> lines;
};

// The kept split transactions by splitHeaderKey, in plan order.
using KeptIndex = std::map<QString, std::vector<KeptSplit>>;

enum class SplitOutcome : std::uint8_t { alreadyRight, corrected, left };
enum class SplitLeftReason : std::uint8_t {
  noKeptExport,
  notInTheExport,
  lineCountDiffers,
  lineDiffers,
  ambiguous,
  movesAnotherAccount,
  doNotAddUp,
};
[[nodiscard]] QString reasonName(SplitLeftReason reason);

struct SplitVerdict {
  qint64 transactionId = 0;
  SplitOutcome outcome = SplitOutcome::alreadyRight;
  std::optional<SplitLeftReason> reason;  // for left only
  std::vector<SplitLineFix> fixes;        // for corrected only
  bool needsExport = false;
  bool foundInExport = false;
};

// "<year>-<month>-<day>|<type>|<absolute amount by the import rule>|<comment>|<number>",
// none written as null.
[[nodiscard]] QString splitHeaderKey(QDate date, int type, const Decimal& amount, const std::optional<QString>& comment,
                                     const std::optional<QString>& number);

[[nodiscard]] SplitVerdict classifySplit(const StoredSplit& stored, const std::vector<KeptSplit>& kept,
                                         bool exportMissing = false);

// The kept index of a JSON stash; none when it is no readable export or its
// mapping fails. Pure; any thread.
[[nodiscard]] std::optional<KeptIndex> keptSplitsOf(const QString& stash) noexcept;

// The report's "at", its corrected ids, and those the doctor has not shown
// (none once "at" equals `seen`). Never throw; junk gives none.
[[nodiscard]] std::optional<QString> splitReportAt(const std::optional<QString>& report) noexcept;
[[nodiscard]] std::set<qint64> correctedSplitIds(const std::optional<QString>& report) noexcept;
[[nodiscard]] std::set<qint64> unseenCorrectedSplitIds(const std::optional<QString>& report,
                                                       const std::optional<QString>& seen) noexcept;

// One run over an open database, which must outlive it. Waits at the
// database's stash gate first; runs its reads on the repairs' pool.
class LegacySplitSignCorrection final : public SplitSignCorrection {
 public:
  // Between the first classification and the apply step; for tests.
  using BeforeApply = std::function<void()>;
  LegacySplitSignCorrection(AppDatabase& db, CorrectionBackup backup, BeforeApply beforeApply = {});
  [[nodiscard]] QFuture<StepOutcome<SplitCorrectionResult>> run() override;

 private:
  AppDatabase& db_;
  CorrectionBackup backup_;
  BeforeApply beforeApply_;
};

}  // namespace pv
