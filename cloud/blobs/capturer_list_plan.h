// How a change of a capture partition's devices shapes the next key
// version: which listed devices keep the key (resealed), which are dropped
// with their grants revoked, which granted but unlisted devices are only
// reported (offered again), and for a device revoke the grants that served
// it. A device is its grantee uid with the capture device id derived from
// its key; stored ids only address grants in the cloud. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <variant>

#include "cloud/blobs/capturer_grant_request.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

class Sodium;
struct AnchorKeyRecord;

// Where the grants stand.
struct CapturerPlanScope {
  QString userUid;
  QString documentUid;
  QString partitionId;
};

// The device being approved; the label is the cleaned one.
struct CapturerApprovingEntry {
  QString granteeUid;
  QByteArray devicePubKey;
  QString label;
};
// One device of an account, or the whole account without a device id.
struct CapturerRevokeTarget {
  QString granteeUid;
  std::optional<QString> captureDeviceId;

  [[nodiscard]] bool matchesListed(const Sodium& sodium, const SpkEscrowGrantee& entry) const;
  [[nodiscard]] bool servedBy(const Sodium& sodium, const SpkGrantEntry& entry) const;
};
using CapturerPlanSubject = std::variant<CapturerApprovingEntry, CapturerRevokeTarget>;

struct CapturerFreshGrantMac {
  QByteArray mac;
  std::int64_t anchorKeyVersion = 0;
};

struct CapturerListPlan {
  QList<SpkEscrowGrantee> newGrantees;                 // canonical order
  QList<SpkEscrowGrantee> resealed;                    // canonical order
  std::map<QString, SpkGrantEntry> currentBySlot;      // by stored slot key
  std::map<QString, CapturerFreshGrantMac> freshMacs;  // by slot key
  QList<SpkGrantDeviceRef> additionalRevokes;
  QList<SpkGrantDeviceRef> offeredAgain;
  QList<SpkGrantDeviceRef> servedToTarget;  // device revokes only
};

// Why a plan stops before anything is minted.
enum class CapturerPlanStop { alreadyGone, capReached };
using CapturerPlanOutcome = std::variant<CapturerListPlan, CapturerPlanStop>;

// At most 16 capture devices per key version.
inline constexpr qsizetype kMaxCaptureDevices = kMaxSpkEscrowGrantees;

// `grants` as listed, `head` the verified head list, `anchor` the anchor key
// held here (may be null).
[[nodiscard]] CapturerPlanOutcome planCapturerList(const Sodium& sodium, const CapturerPlanScope& scope,
                                                   const QList<SpkGrantEntry>& grants,
                                                   const QList<SpkEscrowGrantee>& head, const AnchorKeyRecord* anchor,
                                                   const CapturerPlanSubject& subject);

// The new key sealed to every resealed device, each grant carrying its
// current grant's approval MAC or the fresh one, with the plan's revokes and
// offers: the body part of the grant request.
[[nodiscard]] CapturerGrantRequest capturerReissueBody(const Sodium& sodium, const CapturerListPlan& plan,
                                                       const SecretBytes& spk, std::int64_t version,
                                                       std::int64_t nowMillis);

// Whether another device of the head list bears the label (compared
// without case and inner white space); the same device re-approved does not
// count.
[[nodiscard]] bool capturerLabelTaken(const QList<SpkEscrowGrantee>& head, const QString& granteeUid,
                                      const QByteArray& devicePubKey, const QString& label);

// The derived capture device id; none for a key that is not 32 bytes.
[[nodiscard]] std::optional<QString> derivedCaptureDeviceId(const Sodium& sodium, const QByteArray& devicePubKey);

}  // namespace pv
