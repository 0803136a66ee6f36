// The archive command without its screens: it asks for the cut-off, the
// file and its confirmations through an ArchivePrompts, runs the archive
// (and the removal when chosen) and says what happened as an
// ArchiveFlowResult. UI thread; its future finishes there, from its event
// loop.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <exception>
#include <optional>

#include "documents/archive/archive_removal.h"

namespace pv {

class DocumentManager;

// The answer of the archive dialog.
struct ArchiveChoice {
  QDate upTo;
  bool removeFromDocument = false;
  friend bool operator==(const ArchiveChoice&, const ArchiveChoice&) = default;
};

// The flow's four questions; each answers asynchronously. The object must
// outlive the flow it is handed to.
class ArchivePrompts {
 public:
  virtual ~ArchivePrompts();
  // None when the user cancelled.
  [[nodiscard]] virtual QFuture<std::optional<ArchiveChoice>> chooseDate() = 0;
  // The archive path; none when the user cancelled.
  [[nodiscard]] virtual QFuture<std::optional<QString>> chooseFile() = 0;
  // Yes to replace the file at `path`.
  [[nodiscard]] virtual QFuture<bool> confirmReplace(const QString& path) = 0;
  // Yes to remove the planned transactions.
  [[nodiscard]] virtual QFuture<bool> confirmRemoval(const ArchivePlan& plan) = 0;
};

enum class ArchiveFlowKind {
  cancelled,
  archived,
  archivedAndRemoved,
  failed,
  notRemovedNoBackup,
  notRemovedDocumentChanged,
  notRemovedBalance,
  notRemovedFailed,
};

struct ArchiveFlowResult {
  ArchiveFlowKind kind = ArchiveFlowKind::cancelled;
  std::optional<ArchiveOutcome> outcome;  // present once the archive was written
  std::exception_ptr error;               // for failed and notRemovedBalance
};

// Runs the command through `prompts`. Fails only with an error other than
// DocumentIsOpenException, DocumentLockedException, ArchiveFailure and
// ArchiveInvariantViolated; the manager and the prompts must outlive it.
[[nodiscard]] QFuture<ArchiveFlowResult> runArchiveFlow(DocumentManager& manager, ArchivePrompts& prompts);

}  // namespace pv
