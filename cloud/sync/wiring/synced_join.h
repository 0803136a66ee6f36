// Joining a synced document: the user picks where a brand-new document file
// goes, the document manager creates and opens it, and it is bound to the
// cloud document and the account; the first pull fills it. The outcomes
// are a closed family, each failed one with its line. UI thread only; the
// future finishes there.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/state/state_fwd.h"

namespace pv {

class FilePanels;
struct ReplacedDocumentFile;

// The new file is open and bound.
struct SyncedJoinDone {};
// The save panel was closed without a choice; nothing changed.
struct SyncedJoinCancelled {};
// The name, once ".pvdb" was added, names an existing file; nothing changed.
struct SyncedJoinFileExists {};
// The new document held accounts.
struct SyncedJoinNotEmpty {};
// The new document already carried a cloud document uid.
struct SyncedJoinAlreadyBound {};
// Thrown on the way once the panel had answered.
struct SyncedJoinFailed {
  std::exception_ptr error;
};
using SyncedJoinOutcome = std::variant<SyncedJoinDone, SyncedJoinCancelled, SyncedJoinFileExists, SyncedJoinNotEmpty,
                                       SyncedJoinAlreadyBound, SyncedJoinFailed>;

// The first 8 characters of a longer uid, else the whole uid.
[[nodiscard]] QString shortDocumentUid(const QString& documentUid);
// The line a failed outcome shows; none for done and cancelled.
[[nodiscard]] std::optional<QString> syncedJoinFailureLine(const SyncedJoinOutcome& outcome);

struct SyncedJoinOptions {
  // Strips the cloud binding from the open document's file once the join is
  // done, when that file is the one bound to the joined document.
  bool unbindReplacedFile = false;
  // Told the replaced file as soon as it is captured (tests read its key
  // copy afterwards); it is disposed of on every way out.
  std::function<void(const std::shared_ptr<const ReplacedDocumentFile>&)> captured;
};

// Asks `panels` for the destination, then creates, opens and binds a fresh
// document there through the container's document manager. A failure of the
// panel reaches the caller; every later failure is reported to the crash
// reporter ("devDocumentJoin") and becomes SyncedJoinFailed.
[[nodiscard]] QFuture<SyncedJoinOutcome> joinSyncedDocument(StateContainer& container, FilePanels& panels,
                                                            const QString& documentUid, const QString& accountUid,
                                                            SyncedJoinOptions options = {});

}  // namespace pv
