#include "app/navigation/shell_inputs.h"

#include <QStringList>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"

namespace pv {

namespace {

// The switch's value in the graph: a change of the switch rebuilds what
// watches it. The listener goes with the switch it was added to.
class SyncKillSwitchValue final : public Controller<bool> {
 public:
  bool build(Ref& ref) override {
    forget();
    watched_ = ref.watch(loftdeskSyncKillSwitchProvider);
    if (!watched_) return false;
    listener_ = watched_->addListener([this](bool on) { setState(on); });
    return watched_->enabled();
  }

 protected:
  void stopped() override { forget(); }

 private:
  void forget() {
    if (watched_ && listener_) watched_->removeListener(*listener_);
    watched_.reset();
    listener_.reset();
  }
  std::shared_ptr<SyncKillSwitch> watched_;
  std::optional<std::uint64_t> listener_;
};

const ControllerProvider<SyncKillSwitchValue> syncKillSwitchValueProvider(
    QStringLiteral("syncKillSwitchValueProvider"), [] { return std::make_unique<SyncKillSwitchValue>(); },
    Lifetime::whileWatched);

}  // namespace

const ComputedProvider<bool> loftdeskSyncReleaseReadyProvider(QStringLiteral("loftdeskSyncReleaseReadyProvider"),
                                                              [](Ref&) { return true; });

const ComputedProvider<std::shared_ptr<SyncKillSwitch>> loftdeskSyncKillSwitchProvider(
    QStringLiteral("loftdeskSyncKillSwitchProvider"), [](Ref&) { return std::shared_ptr<SyncKillSwitch>(); });

const ComputedProvider<bool> loftdeskSyncGateOpenProvider(QStringLiteral("loftdeskSyncGateOpenProvider"), [](Ref& ref) {
  if (!ref.watch(loftdeskSyncReleaseReadyProvider)) return false;
  return ref.watch(syncKillSwitchValueProvider);
});

QString AutoSyncLine::text(const AppLocalizations& catalogue) const {
  QStringList parts;
  if (notice) parts << *notice;
  if (tooLarge > 0) parts << catalogue.syncChangesTooLarge(static_cast<int>(tooLarge));
  if (childrenDropped > 0) parts << catalogue.syncChildrenTooLarge(static_cast<int>(childrenDropped));
  return parts.join(QLatin1Char(' '));
}

std::size_t qHash(const AutoSyncLine& line, std::size_t seed) noexcept {
  return qHashMulti(seed, line.notice.value_or(QString()), line.notice.has_value(), line.tooLarge,
                    line.childrenDropped);
}

AutoSyncStatus AutoSyncStatus::copyWith(const AutoSyncStatusChanges& changes) const {
  AutoSyncStatus next = *this;
  if (changes.lastSyncedAt) next.lastSyncedAt = changes.lastSyncedAt;
  if (changes.waiting) next.waiting = *changes.waiting;
  if (changes.waitingForConnection) next.waitingForConnection = *changes.waitingForConnection;
  if (changes.needsAttention) next.needsAttention = *changes.needsAttention;
  if (changes.line) next.line = changes.line;
  if (changes.clearLine) next.line.reset();
  return next;
}

AutoSyncStatus AutoSyncStatusNotifier::update(const std::function<AutoSyncStatus(const AutoSyncStatus&)>& change) {
  setState(change(state()));
  return state();
}

AutoSyncStatus AutoSyncStatusNotifier::clear() {
  setState(AutoSyncStatus{});
  return state();
}

const ControllerProvider<AutoSyncStatusNotifier> autoSyncStatusProvider(
    QStringLiteral("autoSyncStatusProvider"), [] { return std::make_unique<AutoSyncStatusNotifier>(); });

const SettableProvider<int> dueScheduleCountProvider(QStringLiteral("dueScheduleCountProvider"), 0);

const SettableProvider<int> doctorNoticeCountProvider(QStringLiteral("doctorNoticeCountProvider"), 0);

QString toString(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::appearance: return QStringLiteral("SettingsTab.appearance");
    case SettingsTab::currencyQuotes: return QStringLiteral("SettingsTab.currencyQuotes");
    case SettingsTab::connections: return QStringLiteral("SettingsTab.connections");
    case SettingsTab::document: return QStringLiteral("SettingsTab.document");
    case SettingsTab::account: return QStringLiteral("SettingsTab.account");
    case SettingsTab::softwareUpdate: return QStringLiteral("SettingsTab.softwareUpdate");
  }
  return {};
}

const SettableProvider<std::optional<SettingsTab>> settingsJumpToTabProvider(
    QStringLiteral("settingsJumpToTabProvider"), std::nullopt);

const ComputedProvider<std::shared_ptr<DocumentProtectionReconciler>> documentProtectionReconcilerProvider(
    QStringLiteral("documentProtectionReconcilerProvider"),
    [](Ref&) { return std::shared_ptr<DocumentProtectionReconciler>(); }, Lifetime::whileWatched);

std::optional<RegisterFocusRequest> RegisterFocusRequestController::build(Ref& ref) {
  (void)ref.watch(databaseProvider);
  return std::nullopt;
}

const ControllerProvider<RegisterFocusRequestController> registerFocusRequestProvider(
    QStringLiteral("registerFocusRequestProvider"), [] { return std::make_unique<RegisterFocusRequestController>(); });

const SettableProvider<int> registerFindRequestProvider(QStringLiteral("registerFindRequestProvider"), 0);
const SettableProvider<int> registerPrintRequestProvider(QStringLiteral("registerPrintRequestProvider"), 0);
const SettableProvider<int> reportsPrintRequestProvider(QStringLiteral("reportsPrintRequestProvider"), 0);
const SettableProvider<int> reportsAddFavoriteRequestProvider(QStringLiteral("reportsAddFavoriteRequestProvider"), 0);

}  // namespace pv
