// What the launch hands to shared expenses: links of the application's own
// scheme that carry an invitation's claim token.
#pragma once

#include <memory>

#include "app/state/state_container.h"

class QUrl;

namespace pv {

class LoftdeskSplitClaimService {
 public:
  virtual ~LoftdeskSplitClaimService();
  // Keeps the link's "claimToken" as the pending claim when it is one of
  // shared expenses' tokens; true when it kept one.
  virtual bool captureFromUri(const QUrl& uri) = 0;
};

// Keeps no claim until shared expenses provide their service.
extern const ComputedProvider<std::shared_ptr<LoftdeskSplitClaimService>> loftdeskSplitClaimServiceProvider;

// Counts the claims captured, so that the shared-expense screens pick up a
// new one.
class LoftdeskSplitCaptureEpochNotifier final : public Controller<int> {
 public:
  int build(Ref&) override { return 0; }
  void bump() { setState(state() + 1); }
};

extern const ControllerProvider<LoftdeskSplitCaptureEpochNotifier> loftdeskSplitCaptureEpochProvider;

}  // namespace pv
