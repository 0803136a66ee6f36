#include "cloud/keys/services/device_trust_walker.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>
#include <vector>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/document_fields.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QObject* app() { return QCoreApplication::instance(); }

template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture<T>(std::move(value));
}

const QString kActive = QStringLiteral("active");

// What explains one device; the empty node explains nothing.
struct Node {
  bool checkedHere = false;
  bool genesisRooted = false;
  bool selfSetUp = false;
  std::optional<QByteArray> onwardKey;  // the signing key that vouches for the devices it delivered to
  int depth = 0;                        // below its root
};

using Delivery = std::optional<WrappedAccountPrivkeyWire>;

// One walk's reads and findings so far.
struct Run {
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const AccountEscrowTransport> escrow;
  std::map<QString, DeviceEnrollmentRecord> ring;
  std::map<QString, QByteArray> checked;
  std::optional<AccountEscrowPublicKeyWire> root;
  QByteArray accountPublicKey;
  QString thisDeviceId;
  QString userUid;
  std::map<QString, Delivery> deliveries;  // fetched once each
  std::map<QString, Node> nodes;
  std::map<QString, QString> approvers;
  std::optional<bool> genesis;  // checked once

  [[nodiscard]] std::optional<QString> rootSigner() const {
    if (!root || !root->signerDeviceId || root->signerDeviceId->isEmpty()) return std::nullopt;
    return root->signerDeviceId;
  }
  [[nodiscard]] const DeviceEnrollmentRecord* record(const QString& deviceId) const {
    const auto found = ring.find(deviceId);
    return found == ring.end() ? nullptr : &found->second;
  }
  // Listed by the device picker: active and not this device.
  [[nodiscard]] bool pickerLists(const QString& deviceId) const {
    const DeviceEnrollmentRecord* listed = record(deviceId);
    return listed != nullptr && listed->status == kActive && deviceId != thisDeviceId;
  }
  [[nodiscard]] std::optional<QString> checkTarget(const QString& deviceId,
                                                   const std::optional<QString>& approver) const {
    if (approver && pickerLists(*approver)) return approver;
    if (pickerLists(deviceId)) return deviceId;
    return std::nullopt;
  }
  // The delivery to `device` from `approver`, signed with `signerKey`.
  [[nodiscard]] bool deliveryVerifies(const DeviceEnrollmentRecord& device, const WrappedAccountPrivkeyWire& delivery,
                                      const QString& approver, const QByteArray& signerKey) const {
    const AccountPrivkeyProvenance provenance{
        userUid,        device.deviceId, approver, 1, accountPublicKey, device.boxPublicKey, device.signPublicKey,
        delivery.sealed};
    return verifyAccountPrivkeyProvenance(*sodium, provenance, delivery.provenanceSig, signerKey);
  }
};
using RunPtr = std::shared_ptr<Run>;

// A record that does not parse counts as absent; other failures pass on.
template <class T>
QFuture<std::optional<T>> shapeErrorAsAbsent(QFuture<std::optional<T>> fetched) {
  return continueOn(app(), std::move(fetched), [](const QFuture<std::optional<T>>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const CloudDocumentShapeError&) {
        return ready(std::optional<T>());
      } catch (...) {
        return QtFuture::makeExceptionalFuture<std::optional<T>>(std::current_exception());
      }
    }
    return ended;
  });
}

QFuture<Delivery> deliveryOf(const RunPtr& run, const QString& deviceId) {
  const auto found = run->deliveries.find(deviceId);
  if (found != run->deliveries.end()) return ready(found->second);
  return thenOn(app(), shapeErrorAsAbsent(run->escrow->fetchWrappedAccountPrivkeyAtVersion(1, deviceId, run->userUid)),
                [run, deviceId](const Delivery& delivery) {
                  run->deliveries[deviceId] = delivery;
                  return delivery;
                });
}

// The genesis signer set up the escrow key, attested it and sealed the
// account key to itself.
QFuture<bool> genesisHolds(const RunPtr& run) {
  if (run->genesis) return ready(*run->genesis);
  const auto settle = [run](bool holds) {
    run->genesis = holds;
    return holds;
  };
  const std::optional<QString> signer = run->rootSigner();
  const DeviceEnrollmentRecord* signerRecord = signer ? run->record(*signer) : nullptr;
  if (signerRecord == nullptr || !run->root->provenanceSig || run->root->accountKeyVersion != 1) {
    return ready(settle(false));
  }
  const auto signature = QByteArray::fromBase64Encoding(
      run->root->provenanceSig->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!signature) return ready(settle(false));
  const RotationAttestation attestation{run->userUid, run->accountPublicKey, 1, *signer, *signature};
  const RotationAttestationResult attested = verifyRotationAttestation(
      *run->sodium, attestation, run->userUid, QHash<QString, QByteArray>{{*signer, signerRecord->signPublicKey}});
  if (!std::holds_alternative<RotationAttestationVerified>(attested)) return ready(settle(false));
  const DeviceEnrollmentRecord record = *signerRecord;
  return thenOn(app(), deliveryOf(run, *signer), [run, record, settle](const Delivery& delivery) {
    return settle(delivery && delivery->approverDeviceId == record.deviceId &&
                  run->deliveryVerifies(record, *delivery, record.deviceId, record.signPublicKey));
  });
}

struct Climb {
  std::vector<QString> chain;  // from the starting device upwards
  Node stop;                   // where the climb stopped
  bool gaveUp = false;         // the chain grew past the depth limit
};

QFuture<Climb> climb(const RunPtr& run, Climb so, const QString& current) {
  const auto stopAt = [run, current](Climb c, Node node) {
    run->nodes[current] = node;
    c.stop = std::move(node);
    return c;
  };
  if (const auto cached = run->nodes.find(current); cached != run->nodes.end()) {
    so.stop = cached->second;
    return ready(std::move(so));
  }
  const DeviceEnrollmentRecord* found = run->record(current);
  if (found == nullptr) return ready(stopAt(std::move(so), Node{}));
  const DeviceEnrollmentRecord record = *found;
  if (const auto checked = run->checked.find(current);
      checked != run->checked.end() && checked->second == record.signPublicKey) {
    return ready(stopAt(std::move(so), Node{true, false, false, record.signPublicKey, 0}));
  }
  if (run->rootSigner() == current) {
    return thenOn(app(), genesisHolds(run), [so, record, stopAt](bool holds) {
      return stopAt(so, holds ? Node{false, true, false, record.signPublicKey, 0} : Node{});
    });
  }
  if (so.chain.size() >= static_cast<std::size_t>(kTrustWalkDepthLimit)) {
    so.gaveUp = true;
    return ready(std::move(so));
  }
  return thenOn(app(), deliveryOf(run, current), [run, so, record, current, stopAt](const Delivery& delivery) mutable {
    if (!delivery || !delivery->approverDeviceId || delivery->approverDeviceId->isEmpty() ||
        delivery->sealed.isEmpty()) {
      return ready(stopAt(std::move(so), Node{}));
    }
    const QString approver = *delivery->approverDeviceId;
    run->approvers[current] = approver;
    if (approver == current) {
      const bool verifies = run->deliveryVerifies(record, *delivery, current, record.signPublicKey);
      return ready(stopAt(std::move(so), verifies ? Node{false, false, true, std::nullopt, 0} : Node{}));
    }
    so.chain.push_back(current);
    if (std::find(so.chain.begin(), so.chain.end(), approver) != so.chain.end()) {
      so.stop = Node{};  // a loop
      return ready(std::move(so));
    }
    return climb(run, std::move(so), approver);
  });
}

QFuture<Node> nodeOf(const RunPtr& run, const QString& deviceId) {
  if (const auto cached = run->nodes.find(deviceId); cached != run->nodes.end()) return ready(cached->second);
  return thenOn(app(), climb(run, Climb{}, deviceId), [run, deviceId](const Climb& climbed) {
    if (climbed.gaveUp) {
      run->nodes[deviceId] = Node{};
      return Node{};
    }
    Node above = climbed.stop;
    for (auto each = climbed.chain.rbegin(); each != climbed.chain.rend(); ++each) {
      const DeviceEnrollmentRecord& record = run->ring.at(*each);
      const Delivery& delivery = run->deliveries.at(*each);
      const bool rooted = above.checkedHere || above.genesisRooted;
      const bool holds = rooted && above.onwardKey && above.depth + 1 <= kTrustWalkDepthLimit &&
                         run->deliveryVerifies(record, *delivery, run->approvers.at(*each), *above.onwardKey);
      const Node node =
          holds ? Node{above.checkedHere, above.genesisRooted, false, record.signPublicKey, above.depth + 1} : Node{};
      run->nodes[*each] = node;
      above = node;
    }
    return run->nodes.at(deviceId);
  });
}

QFuture<DeviceTrustFinding> explain(const RunPtr& run, const DeviceEnrollmentRecord& device) {
  return thenOn(app(), nodeOf(run, device.deviceId), [run, device](const Node& node) {
    DeviceTrustFinding finding{device, DeviceTrustOutcome::unexplained, std::nullopt, std::nullopt, true};
    const bool isRootSigner = run->rootSigner() == device.deviceId;
    if (node.checkedHere) {
      finding.outcome = DeviceTrustOutcome::checkedHere;
    } else if (node.genesisRooted && isRootSigner) {
      finding.outcome = DeviceTrustOutcome::genesisSigner;
      finding.checkTargetDeviceId = run->checkTarget(device.deviceId, std::nullopt);
    } else if (node.genesisRooted) {
      finding.outcome = DeviceTrustOutcome::checkedViaGenesisSigner;
      const auto approver = run->approvers.find(device.deviceId);
      const std::optional<QString> approverId =
          approver == run->approvers.end() ? std::nullopt : std::optional<QString>(approver->second);
      if (approverId) {
        if (const DeviceEnrollmentRecord* via = run->record(*approverId)) finding.via = *via;
      }
      finding.checkTargetDeviceId = run->checkTarget(device.deviceId, approverId);
    } else if (node.selfSetUp && !isRootSigner) {
      finding.outcome = DeviceTrustOutcome::selfSetUp;
    }
    return finding;
  });
}

QFuture<QList<DeviceTrustFinding>> explainFrom(const RunPtr& run, std::vector<DeviceEnrollmentRecord> devices,
                                               std::size_t index, QList<DeviceTrustFinding> findings) {
  if (index >= devices.size()) return ready(std::move(findings));
  const DeviceEnrollmentRecord device = devices[index];
  return thenOn(app(), explain(run, device),
                [run, devices = std::move(devices), index, findings](const DeviceTrustFinding& finding) mutable {
                  findings.append(finding);
                  return explainFrom(run, std::move(devices), index + 1, std::move(findings));
                });
}

}  // namespace

QList<DeviceTrustFinding> DeviceTrustReport::notices() const {
  QList<DeviceTrustFinding> out;
  for (const DeviceTrustFinding& finding : findings) {
    if (finding.outcome != DeviceTrustOutcome::checkedHere) out.append(finding);
  }
  return out;
}

DeviceTrustWalker::DeviceTrustWalker(std::shared_ptr<const Sodium> sodium,
                                     std::shared_ptr<const EnrollmentRingTransport> ring,
                                     std::shared_ptr<const AccountEscrowTransport> escrow)
    : sodium_(std::move(sodium)), ring_(std::move(ring)), escrow_(std::move(escrow)) {}

QFuture<std::optional<DeviceTrustReport>> DeviceTrustWalker::walk(const QByteArray& accountPublicKey,
                                                                  std::int64_t accountKeyVersion,
                                                                  const std::map<QString, QByteArray>& checkedKeys,
                                                                  const QString& thisDeviceId,
                                                                  const QString& userUid) const {
  using Report = std::optional<DeviceTrustReport>;
  if (accountKeyVersion != 1) return ready(Report());
  auto run = std::make_shared<Run>();
  run->sodium = sodium_;
  run->escrow = escrow_;
  run->checked = checkedKeys;
  run->accountPublicKey = accountPublicKey;
  run->thisDeviceId = thisDeviceId;
  run->userUid = userUid;
  const std::shared_ptr<const AccountEscrowTransport> escrow = escrow_;
  QFuture<Report> report;
  try {
    report = thenOn(app(), ring_->listDevicesReporting(userUid), [run, escrow, userUid](const RingDeviceList& listed) {
      for (const DeviceEnrollmentRecord& record : listed.records) run->ring.emplace(record.deviceId, record);
      std::vector<DeviceEnrollmentRecord> active;
      for (const DeviceEnrollmentRecord& record : listed.records) {
        if (record.status == kActive) active.push_back(record);
      }
      std::sort(active.begin(), active.end(), [](const DeviceEnrollmentRecord& a, const DeviceEnrollmentRecord& b) {
        return a.enrolledAt != b.enrolledAt ? a.enrolledAt < b.enrolledAt : a.deviceId < b.deviceId;
      });
      std::vector<UndecodableRingDevice> broken;
      for (const UndecodableRingDevice& entry : listed.undecodable) {
        if (entry.status == kActive) broken.push_back(entry);
      }
      std::sort(broken.begin(), broken.end(),
                [](const UndecodableRingDevice& a, const UndecodableRingDevice& b) { return a.deviceId < b.deviceId; });
      const int activeCount = static_cast<int>(active.size() + broken.size());
      if (active.size() > static_cast<std::size_t>(kTrustWalkDeviceLimit)) active.resize(kTrustWalkDeviceLimit);
      const QFuture<std::optional<AccountEscrowPublicKeyWire>> root =
          shapeErrorAsAbsent(escrow->fetchEscrowPublicKeyAtVersion(1, userUid));
      return thenOn(
          app(), root, [run, active, broken, activeCount](const std::optional<AccountEscrowPublicKeyWire>& read) {
            run->root = read;
            return thenOn(
                app(), explainFrom(run, active, 0, {}), [broken, activeCount](QList<DeviceTrustFinding> findings) {
                  for (const UndecodableRingDevice& entry : broken) {
                    if (findings.size() >= kTrustWalkDeviceLimit) break;
                    const DeviceEnrollmentRecord placeholder{
                        entry.deviceId, {},          {}, QString(), QString(), 0, entry.status.value_or(QString()),
                        entry.name,     std::nullopt};
                    findings.append(DeviceTrustFinding{placeholder, DeviceTrustOutcome::unexplained, std::nullopt,
                                                       std::nullopt, entry.acceptsRevoke});
                  }
                  return Report(DeviceTrustReport{std::move(findings), activeCount});
                });
          });
    });
  } catch (...) {
    return ready(Report());
  }
  return recoverOn(app(), std::move(report), [] { return Report(); });
}

}  // namespace pv
