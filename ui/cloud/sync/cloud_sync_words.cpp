#include "ui/cloud/sync/cloud_sync_words.h"

#include "app/state/telemetry.h"
#include "cloud/keys/ring/ring_device_names.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::optional<QString> describeRegistryResult(const DocumentSyncEnableResult& result) {
  return std::visit(
      Overloaded{
          [](const DocumentSyncEnableNoAnchorKeyHeld&) -> std::optional<QString> {
            return u"This device has no security anchor key yet — cloud sync setup is incomplete on this device."_s;
          },
          [](const DocumentSyncEnableNeedsReAnchorAdoption&) -> std::optional<QString> {
            return u"Your account's security key was recently re-anchored on another device. Sync now, then try "
                   u"enabling sync for this document again."_s;
          },
          [](const DocumentSyncEnableManifestAlarmed&) -> std::optional<QString> {
            return u"Your account's document list can't be verified on this device — contact support before "
                   u"enabling sync."_s;
          },
          [](const DocumentSyncEnableCapReached&) -> std::optional<QString> {
            return u"You've reached the 5-document cloud sync limit for this account."_s;
          },
          [](const DocumentSyncAlreadyEnabled&) -> std::optional<QString> {
            return u"Cloud sync was already enabled for this document."_s;
          },
          [](const DocumentSyncEnabled&) -> std::optional<QString> {
            return u"Cloud sync enabled for this document."_s;
          },
          [](const DocumentSyncEnableForged&) -> std::optional<QString> { return std::nullopt; },
          [](const DocumentSyncEnableUnanchored&) -> std::optional<QString> { return std::nullopt; },
      },
      result);
}

}  // namespace

std::optional<QString> describeDocumentSyncEnableFlowResult(const DocumentSyncEnableFlowResult& result,
                                                            const QString& w) {
  return std::visit(
      Overloaded{
          [](const DocumentSyncEnableFlowOwnKeyTombstoned&) -> std::optional<QString> {
            return u"This device was previously removed from your account and can't re-establish it under the "
                   u"same identity. Use \"Set up this device again\" below to continue as a new device."_s;
          },
          [](const DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest&) -> std::optional<QString> {
            return u"This device can sync the document it already recovered, but it can't confirm your account's "
                   u"full document list yet, so enabling sync for a NEW document isn't available here. Open Cloud "
                   u"Devices and re-anchor this account to lift that."_s;
          },
          [](const DocumentSyncEnableFlowIdentityMismatch&) -> std::optional<QString> {
            return u"This device is already registered under different keys — see Cloud Devices."_s;
          },
          [&w](const DocumentSyncEnableFlowServedKeyMismatch&) -> std::optional<QString> {
            return u"Your sync setup was changed by a device your "_s + w + u" doesn't trust. Your "_s + w +
                   u" ignored the change and kept the setup it had, so sync wasn't turned on. If you didn't do "
                   u"this, someone may have your password: change it, and don't add any device until you have. "
                   u"Contact support if this keeps happening."_s;
          },
          [](const DocumentSyncEnableFlowNeedsAccountKeyClaim&) -> std::optional<QString> {
            return u"This device is already part of your sync ring, but doesn't hold your account key yet — open "
                   u"Cloud Devices and use \"Verify & claim access\" (you'll need the code and documents floor "
                   u"from a device that already holds the key)."_s;
          },
          [](const DocumentSyncEnableFlowGenesisUnknown&) -> std::optional<QString> {
            return u"Couldn't turn on sync. Check your internet and try again."_s;
          },
          [&w](const DocumentSyncEnableFlowNeedsPeerApproval&) -> std::optional<QString> {
            return u"Sync is already set up on your account. If you set it up on a computer of yours, open Cloud "
                   u"Devices ▸ This device on your "_s + w +
                   u" and click Make this device discoverable, then approve it from that computer. If you never "
                   u"set up sync, someone may have your password — change it, then contact support."_s;
          },
          [](const DocumentSyncEnableFlowRan& ran) { return describeRegistryResult(ran.result); },
      },
      result);
}

QString thisDeviceNameFor(const DocumentSyncEnableFlowResult& result, const RingThisDevice& device) {
  if (std::holds_alternative<DocumentSyncEnableFlowNeedsPeerApproval>(result) ||
      std::holds_alternative<DocumentSyncEnableFlowServedKeyMismatch>(result)) {
    return device.shortName();
  }
  return QString();
}

QString cloudSyncIdentityFailureCopy() {
  return u"Couldn't read this computer's cloud-sync identity. Restart Pennyvane and try again."_s;
}

void recordCloudError(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error,
                      const QString& stackTrace, const QString& context) {
  if (!reporter) return;
  try {
    reporter->recordError(error, stackTrace, CrashReportOptions{context, false});
  } catch (...) {
    // The reporter may fail; the screen goes on.
  }
}

}  // namespace pv
