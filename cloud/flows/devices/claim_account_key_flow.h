// Claiming the account key on a computer that another device approved: the
// approver is held as candidate by its typed words, the cloud-escrow code
// is checked, the documents floor must not lie above the newest document
// list the cloud holds, and only then is the delivered key opened, stored
// (its bytes wiped at once), the floor seeded and the anchor key collected.
// UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include "app/state/state_fwd.h"

namespace pv {

struct ClaimAccountKeyRequest {
  QString userUid;
  std::optional<QString> approverDeviceId;
  QString words;       // trimmed here
  QString escrowCode;  // trimmed here
  std::int64_t floor = 0;
};

// The claim's refusals, each a line of its own.
enum class ClaimRefusal {
  noApproverOrWords,
  wordsMismatch,
  escrowCodeMismatch,
  floorAboveCloud,
  noDeliveryYet,
  notVerified,
};
struct ClaimRefused {
  ClaimRefusal why = ClaimRefusal::notVerified;
};
// The delivery names another active device, by its picker label.
struct ClaimNamesOtherApprover {
  QString approverLabel;
};
struct ClaimSucceeded {};
// A fault, reported as "claimAccountKeyVerify".
struct ClaimFailed {
  std::exception_ptr error;
};
using ClaimAccountKeyOutcome = std::variant<ClaimSucceeded, ClaimRefused, ClaimNamesOtherApprover, ClaimFailed>;

// `heldKeyChanged` has the held account key read again (after a refused
// store and after a stored key). Never fails.
[[nodiscard]] QFuture<ClaimAccountKeyOutcome> claimAccountKey(StateContainer& container,
                                                              ClaimAccountKeyRequest request,
                                                              std::function<void()> heldKeyChanged);

}  // namespace pv
