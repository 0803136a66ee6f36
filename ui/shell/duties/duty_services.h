// The services of sign-in, sync and bank feeds that the shell's duties
// call, each behind a state value whose default does nothing: bank feeds
// are offered only while the server switch
// (import/feeds/server_feature_switch.h) is on, no inbox is drained. Start-up
// replaces them once those services exist; the lost-device removals the
// shell resumes are those of cloud/keys/services/lost_device_flow.h. UI
// thread only. The services' futures may finish on any thread;
// drainPlaidInboxOnOpen's finishes on the application's thread, from its
// event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/async_value.h"
#include "app/state/state_container.h"
#include "cloud/keys/services/lost_device_flow.h"

namespace pv {

// Whether the open document is protected on another device of the signed-in
// user (protectedOnAnotherDeviceProvider); false while nobody is signed in.
extern const ComputedProvider<AsyncValue<bool>> otherDeviceProtectedProvider;

// What one drain of the bank aggregator's inbox did.
struct PlaidDrainReport {
  int imported = 0;
  int skipped = 0;
  std::optional<QString> failure{};
};

// Imports the items waiting in a user's aggregator inbox into the open
// document.
class PlaidInboxDrain {
 public:
  virtual ~PlaidInboxDrain();
  [[nodiscard]] virtual QFuture<PlaidDrainReport> drain(const QString& uid) = 0;
};

// Whether this build releases live bank feeds through the aggregator.
extern const ComputedProvider<bool> plaidReleaseReadyProvider;
// True when they are released and the server switch exists and is on;
// follows the switch.
extern const ComputedProvider<bool> plaidBankFeedsOfferedProvider;
// The drain service; none while bank feeds are not wired.
extern const ComputedProvider<std::shared_ptr<PlaidInboxDrain>> plaidInboxDrainProvider;

// When feeds are offered and a uid is present, drains that user's inbox and
// gives its report; otherwise, and on any failure, gives none.
[[nodiscard]] QFuture<std::optional<PlaidDrainReport>> drainPlaidInboxOnOpen(
    bool offered, const std::function<std::shared_ptr<PlaidInboxDrain>()>& drainService,
    const std::optional<QString>& uid);

}  // namespace pv
