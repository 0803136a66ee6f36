#include "app/navigation/shell_inputs.h"

#include "app/state/app_state.h"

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

const SettableProvider<AutoSyncStatus> autoSyncStatusProvider(QStringLiteral("autoSyncStatusProvider"),
                                                              AutoSyncStatus{});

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
