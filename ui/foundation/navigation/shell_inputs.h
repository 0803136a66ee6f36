// App-wide values the shell reads that other areas fill: the sync gate and
// status, the two badge counts, the settings tab to open next and the
// document-protection reconciler. Each starts empty (closed, 0, false,
// none) until its owner provides it.
#pragma once

#include <memory>
#include <optional>

#include "ui/foundation/state/state_container.h"

namespace pv {

// Whether desktop sync is released in this build and its remote switch is
// on. Sync is not released in this build: always false.
extern const ComputedProvider<bool> loftdeskSyncGateOpenProvider;

struct AutoSyncStatus {
  bool needsAttention = false;  // automatic sync needs the user
  friend bool operator==(const AutoSyncStatus&, const AutoSyncStatus&) = default;
};
extern const SettableProvider<AutoSyncStatus> autoSyncStatusProvider;

// Scheduled transactions whose next date is today or earlier.
extern const SettableProvider<int> dueScheduleCountProvider;
// Notices of the document doctor.
extern const SettableProvider<int> doctorNoticeCountProvider;

enum class SettingsTab { document, softwareUpdate };
// The tab the settings page shows next, or none; the page consumes it.
extern const SettableProvider<std::optional<SettingsTab>> settingsJumpToTabProvider;

// Reconciles the open document's protection while something watches it.
// Device trust is not part of this build: the value is empty.
class DocumentProtectionReconciler {
 public:
  virtual ~DocumentProtectionReconciler() = default;
};
extern const ComputedProvider<std::shared_ptr<DocumentProtectionReconciler>> documentProtectionReconcilerProvider;

}  // namespace pv
