// App-wide values the shell reads that other areas fill: the sync gate and
// status, the two badge counts, the settings tab to open next and the
// document-protection reconciler. Each starts empty (closed, 0, false,
// none) until its owner provides it. Also the requests the shell's
// shortcuts raise for the screens below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include "app/state/state_container.h"

namespace pv {

class AppLocalizations;

// The remote switch of document sync as the gate sees it: its value, and
// listeners told of each change. The cloud sync area implements it. UI
// thread.
class SyncKillSwitch {
 public:
  using Listener = std::function<void(bool)>;
  virtual ~SyncKillSwitch() = default;
  [[nodiscard]] virtual bool enabled() const = 0;
  [[nodiscard]] virtual std::uint64_t addListener(Listener listener) = 0;
  virtual void removeListener(std::uint64_t id) = 0;
};

// Whether this build releases document sync: true.
extern const ComputedProvider<bool> loftdeskSyncReleaseReadyProvider;
// None unless start-up armed live sync and made the switch.
extern const ComputedProvider<std::shared_ptr<SyncKillSwitch>> loftdeskSyncKillSwitchProvider;
// Open only while sync is released and the switch exists and is on;
// follows every change of the switch. Fails closed.
extern const ComputedProvider<bool> loftdeskSyncGateOpenProvider;

// What a push held back or sent in part, for the status line.
struct AutoSyncLine {
  std::optional<QString> notice{};  // a refused push's notice
  qint64 tooLarge = 0;              // changes too large for a sync record
  qint64 childrenDropped = 0;       // transactions sent without their lines and tags
  // The notice, then the catalogue's too-large and children sentences when
  // their counts are above 0, joined by single spaces.
  [[nodiscard]] QString text(const AppLocalizations& catalogue) const;
  friend bool operator==(const AutoSyncLine&, const AutoSyncLine&) = default;
};
[[nodiscard]] std::size_t qHash(const AutoSyncLine& line, std::size_t seed = 0) noexcept;

// The fields of AutoSyncStatus::copyWith that are given; a line is removed
// only through clearLine.
struct AutoSyncStatusChanges {
  bool clearLine = false;
  std::optional<QDateTime> lastSyncedAt{};
  std::optional<AutoSyncLine> line{};
  std::optional<bool> needsAttention{};
  std::optional<qint64> waiting{};
  std::optional<bool> waitingForConnection{};
};

// The status of automatic sync that the shell and the cloud screens show.
struct AutoSyncStatus {
  std::optional<QDateTime> lastSyncedAt{};  // local time of the last run that completed
  qint64 waiting = 0;                       // rows of the push queue, as last seen
  bool waitingForConnection = false;        // the last failed run found the store unreachable
  bool needsAttention = false;              // automatic sync needs the user
  std::optional<AutoSyncLine> line{};

  [[nodiscard]] AutoSyncStatus copyWith(const AutoSyncStatusChanges& changes) const;
  friend bool operator==(const AutoSyncStatus&, const AutoSyncStatus&) = default;
};

// Kept once created; only live sync changes it.
class AutoSyncStatusNotifier final : public Controller<AutoSyncStatus> {
 public:
  AutoSyncStatus build(Ref&) override { return {}; }
  AutoSyncStatus update(const std::function<AutoSyncStatus(const AutoSyncStatus&)>& change);
  AutoSyncStatus clear();
};
extern const ControllerProvider<AutoSyncStatusNotifier> autoSyncStatusProvider;

// Scheduled transactions whose next date is today or earlier.
extern const SettableProvider<int> dueScheduleCountProvider;
// Notices of the document doctor.
extern const SettableProvider<int> doctorNoticeCountProvider;

// The settings page's tabs, in the strip's order.
enum class SettingsTab { appearance, currencyQuotes, connections, document, account, softwareUpdate };
inline constexpr SettingsTab kAllSettingsTabs[] = {SettingsTab::appearance, SettingsTab::currencyQuotes,
                                                   SettingsTab::connections, SettingsTab::document,
                                                   SettingsTab::account,    SettingsTab::softwareUpdate};
// "SettingsTab.currencyQuotes".
[[nodiscard]] QString toString(SettingsTab tab);

// The tab the settings page shows next, or none; the page consumes it. It
// lives for the whole run, so a jump asked for while no page exists waits
// for the next one.
extern const SettableProvider<std::optional<SettingsTab>> settingsJumpToTabProvider;

// Reconciles the open document's protection while something watches it.
// Empty by default; start-up binds the cloud key services' reconciler
// (cloud/keys/services/document_protection_state.h).
class DocumentProtectionReconciler {
 public:
  virtual ~DocumentProtectionReconciler() = default;
};
extern const ComputedProvider<std::shared_ptr<DocumentProtectionReconciler>> documentProtectionReconcilerProvider;

// Requests to the register and reports screens: counters starting at 0 that
// the shortcuts add 1 to; the screen acts on each change it sees. The other
// screens' print requests are in ui/foundation/lists/print_requests.h.
extern const SettableProvider<int> registerFindRequestProvider;
extern const SettableProvider<int> registerPrintRequestProvider;
extern const SettableProvider<int> reportsPrintRequestProvider;
extern const SettableProvider<int> reportsAddFavoriteRequestProvider;

// Show that account's register with the cursor on that transaction.
struct RegisterFocusRequest {
  qint64 accountId = 0;
  qint64 transactionId = 0;
  friend bool operator==(const RegisterFocusRequest&, const RegisterFocusRequest&) = default;
};

// None at first and again when another document opens; the register
// applies a request once and then sets it back to none.
class RegisterFocusRequestController final : public Controller<std::optional<RegisterFocusRequest>> {
 public:
  std::optional<RegisterFocusRequest> build(Ref& ref) override;
  void set(std::optional<RegisterFocusRequest> request) { setState(request); }
};
extern const ControllerProvider<RegisterFocusRequestController> registerFocusRequestProvider;

}  // namespace pv
