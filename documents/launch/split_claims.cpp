#include "app/state/state_container.h"
#include "documents/launch/split_claims.h"

#include <QUrl>

namespace pv {
namespace {

class NoSplitClaims final : public LoftdeskSplitClaimService {
 public:
  bool captureFromUri(const QUrl&) override { return false; }
};

}  // namespace

LoftdeskSplitClaimService::~LoftdeskSplitClaimService() = default;

const ComputedProvider<std::shared_ptr<LoftdeskSplitClaimService>> loftdeskSplitClaimServiceProvider(
    QStringLiteral("loftdeskSplitClaimServiceProvider"),
    [](Ref&) -> std::shared_ptr<LoftdeskSplitClaimService> { return std::make_shared<NoSplitClaims>(); });

const ControllerProvider<LoftdeskSplitCaptureEpochNotifier> loftdeskSplitCaptureEpochProvider(
    QStringLiteral("loftdeskSplitCaptureEpochProvider"), [] { return std::make_unique<LoftdeskSplitCaptureEpochNotifier>(); });

}  // namespace pv
