// Fetches one document key version that this device lacks from the DEK
// lane another device of the account wrote for it: only from a device whose
// signing key this device verified itself, and checked against that key.
// A refused or missing lane is a result; cloud and keychain failures pass
// through. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class DeviceEnrollmentService;
class SyncDekProvisioner;

struct DekVersionFetchSucceeded {
  friend bool operator==(const DekVersionFetchSucceeded&, const DekVersionFetchSucceeded&) = default;
};
struct DekVersionFetchNoLaneYet {
  QString approverDeviceId;
  friend bool operator==(const DekVersionFetchNoLaneYet&, const DekVersionFetchNoLaneYet&) = default;
};
struct DekVersionFetchApproverNotVerified {
  QString approverDeviceId;
  friend bool operator==(const DekVersionFetchApproverNotVerified&, const DekVersionFetchApproverNotVerified&) =
      default;
};
using DekVersionFetchResult =
    std::variant<DekVersionFetchSucceeded, DekVersionFetchNoLaneYet, DekVersionFetchApproverNotVerified>;

class DekVersionFetchService {
 public:
  DekVersionFetchService(std::shared_ptr<const DeviceEnrollmentService> enrollment,
                         std::shared_ptr<const SyncDekProvisioner> provisioner);

  // Stores the key under `dekVersion` when it came.
  [[nodiscard]] QFuture<DekVersionFetchResult> fetchVersion(const QString& approverDeviceId, std::int64_t dekVersion,
                                                            const QString& documentUid, const QString& thisDeviceId,
                                                            const QString& userUid) const;

 private:
  std::shared_ptr<const DeviceEnrollmentService> enrollment_;
  std::shared_ptr<const SyncDekProvisioner> provisioner_;
};

// Keyed by document uid; fails with StateError "dekVersionFetchServiceProvider
// read while signed out" when nobody is signed in.
extern const Family<QString, FutureProvider<std::shared_ptr<const DekVersionFetchService>>>
    dekVersionFetchServiceProvider;

}  // namespace pv
