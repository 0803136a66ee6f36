// The one-time correction of quote providers that earlier imports stored as
// the legacy edition's source names ("Yahoo Finance", "Alpha Vantage",
// "FinnHub"): each becomes its provider id, after a backup, in one
// transaction with its report and marker. Nothing else of an investment
// changes.
#pragma once

#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "documents/post_open/import_corrections.h"

namespace pv {

class AppDatabase;

struct SourceFix {
  qint64 investmentId = 0;
  QString provider;
  bool inTrash = false;
  friend bool operator==(const SourceFix&, const SourceFix&) = default;
};

struct StoredSource {
  qint64 investmentId = 0;
  QString provider;
  bool inTrash = false;
};

// The fixes of the rows, in their order: a stored legacy name that is not
// already its provider id.
[[nodiscard]] std::vector<SourceFix> sourceFixesOf(const std::vector<StoredSource>& rows);

// The report's "at"; the ids of "corrected" and "inTrashIds" unless "at"
// equals `seen`. Never throw; junk gives none.
[[nodiscard]] std::optional<QString> dataSourceReportAt(const std::optional<QString>& report) noexcept;
[[nodiscard]] std::set<qint64> unseenCorrectedSourceIds(const std::optional<QString>& report,
                                                        const std::optional<QString>& seen) noexcept;

// One run over an open database, which must outlive it. Waits at the
// database's stash gate first; runs on the repairs' pool.
class LegacyDataSourceCorrection final : public DataSourceCorrection {
 public:
  using BeforeApply = std::function<void()>;
  LegacyDataSourceCorrection(AppDatabase& db, CorrectionBackup backup, BeforeApply beforeApply = {});
  [[nodiscard]] QFuture<StepOutcome<DataSourceCorrectionResult>> run() override;

 private:
  AppDatabase& db_;
  CorrectionBackup backup_;
  BeforeApply beforeApply_;
};

}  // namespace pv
