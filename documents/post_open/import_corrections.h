// The legacy import's steps that run after a document opened: the scrub of
// the imported stash and the two corrections of what older imports wrote.
// Each is built per run through its factory; each run never fails and tells
// its result with, when known, the failure: the name of the step it was in,
// ": " and the error's type name. A run's future may finish on any thread.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pv {

class AppDatabase;

enum class StashScrubResult : std::uint8_t { nothingToDo, cleaned, compactedOnly, failed };
enum class SplitCorrectionResult : std::uint8_t {
  closed,
  nothingToDo,
  notYet,
  unreadable,
  noMatch,
  noBackup,
  corrected,
  onlyListed,
  failed,
};
enum class DataSourceCorrectionResult : std::uint8_t { closed, nothingToDo, noBackup, corrected, failed };

// The names of the results, as the anomaly codes carry them.
[[nodiscard]] QString resultName(StashScrubResult result);
[[nodiscard]] QString resultName(SplitCorrectionResult result);
[[nodiscard]] QString resultName(DataSourceCorrectionResult result);

template <class Result>
struct StepOutcome {
  Result result{};
  std::optional<QString> failure;
};

// The import-stash clean-up of an open document. Run on its database's
// worker (before the dates correction's backup), it works there and its
// future has finished when returned.
class StashScrub {
 public:
  virtual ~StashScrub();
  [[nodiscard]] virtual QFuture<StepOutcome<StashScrubResult>> run() = 0;
};

// Waits for the stash clean-up of its database, then corrects once per
// document; calls its backup callback only when it has something to change,
// and changes nothing when that answers no.
class SplitSignCorrection {
 public:
  virtual ~SplitSignCorrection();
  [[nodiscard]] virtual QFuture<StepOutcome<SplitCorrectionResult>> run() = 0;
};

class DataSourceCorrection {
 public:
  virtual ~DataSourceCorrection();
  [[nodiscard]] virtual QFuture<StepOutcome<DataSourceCorrectionResult>> run() = 0;
};

// Answers, asynchronously, whether a backup was taken. Never call it on the
// document's worker: the copy waits for a transaction there.
using CorrectionBackup = std::function<QFuture<bool>()>;

using ScrubFactory = std::function<std::unique_ptr<StashScrub>(AppDatabase&)>;
using SplitCorrectionFactory = std::function<std::unique_ptr<SplitSignCorrection>(AppDatabase&, CorrectionBackup)>;
using DataSourceCorrectionFactory =
    std::function<std::unique_ptr<DataSourceCorrection>(AppDatabase&, CorrectionBackup)>;

// How the steps after an open build their workers, and the failures the
// stash clean-up recorded before a pre-migration backup (taking them
// empties the list). Held for the whole run.
struct ImportCorrectionFactories {
  ScrubFactory scrubFactory;
  SplitCorrectionFactory splitCorrectionFactory;
  DataSourceCorrectionFactory dataSourceCorrectionFactory;
  std::function<std::vector<QString>()> takePreMigrationCleanupFailures;
};

// Without the legacy import (start-up installs its own through
// importOverrides()): every worker answers nothing to do and no failure is
// recorded.
[[nodiscard]] std::unique_ptr<StashScrub> defaultScrubFactory(AppDatabase& db);
[[nodiscard]] std::unique_ptr<SplitSignCorrection> defaultSplitCorrectionFactory(AppDatabase& db,
                                                                                 CorrectionBackup backup);
[[nodiscard]] std::unique_ptr<DataSourceCorrection> defaultDataSourceCorrectionFactory(AppDatabase& db,
                                                                                       CorrectionBackup backup);
[[nodiscard]] ImportCorrectionFactories defaultImportCorrectionFactories();

}  // namespace pv
