// The status of one browser link session of the bank aggregator, which the
// cloud side keeps at "users/<uid>/plaid_link_sessions/<link token>". The
// store's REST interface has no listener: a watch reads the document at
// once and then every 2 s on the source's clock until its subscription is
// dropped, and tells the first status and then each change. A read that
// fails tells nothing and the polling goes on. UI thread.
#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "app/state/event_stream.h"
#include "cloud/store/rest_ops.h"

namespace pv {

class Clock;

enum class PlaidLinkSessionStatus { pending, connected, exited, failed };

// "connected", "exited" or "failed" in the text field "status"; pending for
// anything else, also no document.
[[nodiscard]] PlaidLinkSessionStatus plaidSessionStatusOf(const std::optional<FirestoreFields>& document);

class FirestorePlaidSessionStatusSource {
 public:
  static constexpr std::chrono::seconds kPollInterval{2};

  // Without a clock it keeps a system clock.
  explicit FirestorePlaidSessionStatusSource(RestOps ops, std::shared_ptr<Clock> clock = nullptr);

  // Throws ArgumentError when the uid or the token is not one path segment.
  [[nodiscard]] EventSource<PlaidLinkSessionStatus> watchSession(const QString& userId,
                                                                 const QString& linkToken) const;

 private:
  RestOps ops_;
  std::shared_ptr<Clock> clock_;
};

// An id that stands as one path segment of a cloud-store path; throws
// ArgumentError (naming `field`) otherwise.
void checkPlaidPathSegment(const char* field, const QString& id);

}  // namespace pv
