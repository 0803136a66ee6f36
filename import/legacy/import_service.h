// The writer of an import plan: the whole plan, a few document settings and
// the stored copy of the import, in one transaction of the open document,
// and only into a document that has never held an account. Holds the
// document's database and, for the current run, the uids each table has
// taken; one run at a time. Its futures finish on the document's database
// worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/state/state_fwd.h"
#include "import/legacy/import_plan.h"

namespace pv {

class AppDatabase;
class TransactionContext;

inline constexpr const char* kImportNeedsEmptyDocument =
    "This document already has accounts. Import creates a fresh document — open or create an empty one first.";

struct ImportResult {
  bool success = false;
  std::optional<QString> message{};      // the refusal; none on success
  std::optional<ImportReport> report{};  // the plan's report on success
};

// The form a legacy uid takes as a row's uid: a GUID (dashes and braces
// allowed) or 32 hexadecimal digits, as 32 lower-case hexadecimal digits;
// none for anything else.
[[nodiscard]] std::optional<QString> legacyRowUid(const QString& legacyUid);

// {"imported":…,"stashed":…,"warnings":[…]} without white space.
[[nodiscard]] QString encodeImportReport(const ImportReport& report);

class ImportService {
 public:
  explicit ImportService(AppDatabase& db) : db_(db) {}
  virtual ~ImportService() = default;
  ImportService(const ImportService&) = delete;
  ImportService& operator=(const ImportService&) = delete;

  [[nodiscard]] AppDatabase& database() const noexcept { return db_; }

  // True when the document has no account row, not even one in the trash.
  // Virtual, as are the run of a plan, so that screens' tests stand in for them.
  [[nodiscard]] virtual QFuture<bool> isEmptyDocument();
  [[nodiscard]] bool isEmptyDocument(TransactionContext& tx);

  // The refusal of a document with accounts, which writes nothing, or the
  // plan written and its report. A failure while writing rolls back
  // everything and fails the future.
  [[nodiscard]] virtual QFuture<ImportResult> run(std::shared_ptr<const ImportPlan> plan);
  // The same inside the caller's transaction, which a failure must roll back.
  ImportResult run(TransactionContext& tx, const ImportPlan& plan);

 private:
  class Run;

  AppDatabase& db_;
  std::map<QString, std::set<QString>> takenUids_;
};

// The plan of a JSON or XML export's text; throws the chosen reader's error.
[[nodiscard]] ImportPlan parseLegacyExport(const QString& text);

// The service of the open document; none while no document is open.
extern const ComputedProvider<std::shared_ptr<ImportService>> importServiceProvider;

}  // namespace pv
