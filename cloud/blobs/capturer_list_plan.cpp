#include "cloud/blobs/capturer_list_plan.h"

#include <QHash>

#include <set>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/stores/account_key_stores.h"

namespace pv {
namespace {

QString derivedSlot(const Sodium& sodium, const QString& granteeUid, const QByteArray& devicePubKey) {
  const std::optional<QString> id = derivedCaptureDeviceId(sodium, devicePubKey);
  return id ? spkSlotKey(granteeUid, *id) : QString();
}

SpkGrantDeviceRef refOf(const SpkGrantEntry& entry) { return {entry.granteeUid, entry.captureDeviceId}; }

}  // namespace

std::optional<QString> derivedCaptureDeviceId(const Sodium& sodium, const QByteArray& devicePubKey) {
  if (devicePubKey.size() != 32) return std::nullopt;
  return captureDeviceIdFromPubKey(sodium, devicePubKey);
}

bool CapturerRevokeTarget::matchesListed(const Sodium& sodium, const SpkEscrowGrantee& entry) const {
  if (entry.granteeUid != granteeUid) return false;
  return !captureDeviceId || derivedCaptureDeviceId(sodium, entry.granteeDevicePubKey) == *captureDeviceId;
}

bool CapturerRevokeTarget::servedBy(const Sodium& sodium, const SpkGrantEntry& entry) const {
  if (entry.granteeUid != granteeUid) return false;
  return !captureDeviceId || derivedCaptureDeviceId(sodium, entry.grant.granteeDevicePubKey) == *captureDeviceId;
}

CapturerPlanOutcome planCapturerList(const Sodium& sodium, const CapturerPlanScope& scope,
                                     const QList<SpkGrantEntry>& grants, const QList<SpkEscrowGrantee>& head,
                                     const AnchorKeyRecord* anchor, const CapturerPlanSubject& subject) {
  const auto* approving = std::get_if<CapturerApprovingEntry>(&subject);
  const auto* target = std::get_if<CapturerRevokeTarget>(&subject);
  const QString approvingSlot =
      approving ? derivedSlot(sodium, approving->granteeUid, approving->devicePubKey) : QString();

  CapturerListPlan plan;
  for (const SpkGrantEntry& entry : grants) {
    plan.currentBySlot.try_emplace(spkSlotKey(entry.granteeUid, entry.captureDeviceId), entry);
  }
  const auto isCapturer = [](const SpkGrantEntry& entry) { return entry.grant.grantType == SpkGrantType::capturer; };

  if (target) {
    bool listed = false;
    for (const SpkEscrowGrantee& entry : head) listed = listed || target->matchesListed(sodium, entry);
    bool served = false;
    for (const SpkGrantEntry& entry : grants) {
      served = served || (isCapturer(entry) && !entry.grant.revokedAtMillis && target->servedBy(sodium, entry));
    }
    if (!listed && !served) return CapturerPlanStop::alreadyGone;
    if (target->captureDeviceId) {
      for (const SpkGrantEntry& entry : grants) {
        if (isCapturer(entry) && target->servedBy(sodium, entry)) plan.servedToTarget.append(refOf(entry));
      }
    }
  }

  std::set<QString> listedSlots;
  QList<SpkEscrowGrantee> remaining;
  for (const SpkEscrowGrantee& entry : head) {
    const QString slot = derivedSlot(sodium, entry.granteeUid, entry.granteeDevicePubKey);
    listedSlots.insert(slot);
    if (target && target->matchesListed(sodium, entry)) continue;
    if (approving && !slot.isEmpty() && slot == approvingSlot) continue;
    remaining.append(entry);
  }

  QList<SpkEscrowGrantee> kept;
  for (const SpkEscrowGrantee& entry : remaining) {
    const QString slot = derivedSlot(sodium, entry.granteeUid, entry.granteeDevicePubKey);
    const auto current = slot.isEmpty() ? plan.currentBySlot.end() : plan.currentBySlot.find(slot);
    if (current == plan.currentBySlot.end()) {
      kept.append(entry);
      if (anchor != nullptr && !slot.isEmpty()) {
        plan.freshMacs[slot] = {
            mintCaptureGrantAnchorMac(sodium, anchor->version, scope.documentUid, entry.granteeDevicePubKey,
                                      entry.granteeUid, anchor->key, scope.userUid, scope.partitionId),
            anchor->version};
      }
      continue;
    }
    const SpkGrant& grant = current->second.grant;
    if (grant.revokedAtMillis) continue;
    const bool vouched = grant.granteeDevicePubKey == entry.granteeDevicePubKey && anchor != nullptr &&
                         grant.approvalMac && grant.anchorKeyVersion &&
                         verifyCaptureGrantAnchorMac(sodium, *grant.anchorKeyVersion, scope.documentUid,
                                                     grant.granteeDevicePubKey, entry.granteeUid, anchor->key,
                                                     scope.userUid, scope.partitionId, *grant.approvalMac);
    if (vouched) {
      kept.append(entry);
    } else {
      plan.additionalRevokes.append(refOf(current->second));
    }
  }

  for (const SpkGrantEntry& entry : grants) {
    if (!isCapturer(entry) || entry.grant.revokedAtMillis) continue;
    const QString slot = derivedSlot(sodium, entry.granteeUid, entry.grant.granteeDevicePubKey);
    if (listedSlots.contains(slot)) continue;
    if (target && target->servedBy(sodium, entry)) continue;
    if (approving && !slot.isEmpty() && slot == approvingSlot) continue;
    // A grant revoked here is not offered besides.
    if (plan.additionalRevokes.contains(refOf(entry))) continue;
    plan.offeredAgain.append(refOf(entry));
  }

  if (kept.size() + (approving ? 1 : 0) > kMaxCaptureDevices) return CapturerPlanStop::capReached;
  plan.resealed = canonicalSpkEscrowGrantees(kept);
  QList<SpkEscrowGrantee> next = kept;
  if (approving) next.append({approving->granteeUid, approving->devicePubKey, approving->label});
  plan.newGrantees = canonicalSpkEscrowGrantees(next);
  return plan;
}

CapturerGrantRequest capturerReissueBody(const Sodium& sodium, const CapturerListPlan& plan, const SecretBytes& spk,
                                         std::int64_t version, std::int64_t nowMillis) {
  QHash<QString, SpkGrant> previous;
  for (const SpkEscrowGrantee& grantee : plan.resealed) {
    const QString slot = derivedSlot(sodium, grantee.granteeUid, grantee.granteeDevicePubKey);
    if (const auto current = plan.currentBySlot.find(slot); current != plan.currentBySlot.end()) {
      previous.insert(slot, current->second.grant);
    }
  }
  CapturerGrantRequest body;
  body.additionalRevokeDevices = plan.additionalRevokes;
  body.offeredAgain = plan.offeredAgain;
  for (const SpkListReissue& sealed : sealSpkToGrantees(sodium, plan.resealed, spk, version, nowMillis, previous)) {
    const QString slot = spkSlotKey(sealed.grantee.granteeUid, sealed.captureDeviceId);
    SpkGrant grant = sealed.grant;
    std::optional<QString> deviceName;
    const auto current = plan.currentBySlot.find(slot);
    if (current != plan.currentBySlot.end()) deviceName = current->second.deviceName;
    if (current != plan.currentBySlot.end() && current->second.grant.approvalMac) {
      grant = grant.copyWith(current->second.grant.anchorKeyVersion, current->second.grant.approvalMac);
    } else if (const auto fresh = plan.freshMacs.find(slot); fresh != plan.freshMacs.end()) {
      grant = grant.copyWith(fresh->second.anchorKeyVersion, fresh->second.mac);
    }
    body.reissuedGrants.append({sealed.grantee.granteeUid, sealed.captureDeviceId, grant, deviceName});
  }
  return body;
}

bool capturerLabelTaken(const QList<SpkEscrowGrantee>& head, const QString& granteeUid, const QByteArray& devicePubKey,
                        const QString& label) {
  const QString key = captureDeviceLabelCompareKey(label);
  for (const SpkEscrowGrantee& entry : head) {
    if (entry.granteeUid == granteeUid && entry.granteeDevicePubKey == devicePubKey) continue;
    if (captureDeviceLabelCompareKey(entry.label) == key) return true;
  }
  return false;
}

}  // namespace pv
