// How a manual sync of the open document failed, sorted into the outcomes
// the sync section words: one closed value per failure a sync can end in.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <variant>

namespace pv {

// This device holds no binding for the document's file.
struct SyncBindingMismatch {
  QString documentUid;
  friend bool operator==(const SyncBindingMismatch&, const SyncBindingMismatch&) = default;
};
// The account's document list failed its floor.
struct SyncFloorAlarmed {
  std::optional<std::int64_t> candidateVersion;
  std::int64_t priorVersion = 0;
  friend bool operator==(const SyncFloorAlarmed&, const SyncFloorAlarmed&) = default;
};
// This device was removed from the account.
struct SyncSelfRevoked {
  friend bool operator==(const SyncSelfRevoked&, const SyncSelfRevoked&) = default;
};
// The document list was signed by a device this one has not verified.
struct SyncSignerUnverified {
  QString signerDeviceId;
  friend bool operator==(const SyncSignerUnverified&, const SyncSignerUnverified&) = default;
};
// This device does not hold the document's key.
struct SyncNoKeyHeld {
  friend bool operator==(const SyncNoKeyHeld&, const SyncNoKeyHeld&) = default;
};
// Anything else: the sync did not finish.
struct SyncDidNotFinish {
  friend bool operator==(const SyncDidNotFinish&, const SyncDidNotFinish&) = default;
};

using SyncFailure = std::variant<SyncBindingMismatch, SyncFloorAlarmed, SyncSelfRevoked, SyncSignerUnverified,
                                 SyncNoKeyHeld, SyncDidNotFinish>;

// The outcome `failure` is; a null one did not finish.
[[nodiscard]] SyncFailure sortSyncFailure(const std::exception_ptr& failure);
// Whether the failure is worth a crash report: the ones the user can mend
// are not.
[[nodiscard]] bool reportsSyncFailure(const SyncFailure& failure);

}  // namespace pv
