// The join invites and join requests of a document's capture partition,
// under "sync_docs/<owner>/documents/<document>/partitions/<partition>":
// this program mints the invites ("join_invites/<id>") and lists and deletes
// the requests ("join_requests/<id>") that capture devices leave. Futures
// finish on the UI thread; store failures come as RestTransportFailure of
// "RestJoinInviteTransport.<operation>".
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "cloud/store/firestore_access.h"

namespace pv {

class Clock;
class Sodium;

inline constexpr std::chrono::milliseconds kJoinInviteLifetime{30 * 60 * 1000};

struct JoinRequestEntry {
  QString requestId;
  QByteArray devicePubKey;
  std::optional<QString> deviceName;  // none when absent or empty
  std::optional<QString> email;       // none when absent or empty
  friend bool operator==(const JoinRequestEntry&, const JoinRequestEntry&) = default;
};

// The requests that read, and the ids of those without a usable device key:
// a capture device's bad request must not hide the others.
struct JoinRequestListing {
  QList<JoinRequestEntry> requests;
  QStringList unreadableIds;
  friend bool operator==(const JoinRequestListing&, const JoinRequestListing&) = default;
};

class JoinInviteTransport {
 public:
  virtual ~JoinInviteTransport() = default;

  // In the store's order.
  [[nodiscard]] virtual QFuture<JoinRequestListing> listJoinRequests(const QString& documentUid,
                                                                     const QString& ownerUid,
                                                                     const QString& partitionId) const = 0;
  // Replaces every invite of the partition by a new one in one commit; the
  // new invite's id (22 characters of base64url).
  [[nodiscard]] virtual QFuture<QString> mintFreshInvite(const QString& documentUid, const QString& ownerUid,
                                                         const QString& partitionId) const = 0;
  // Throws ArgumentError for a request id that is empty or holds a "/".
  [[nodiscard]] virtual QFuture<void> deleteJoinRequest(const QString& documentUid, const QString& requestId,
                                                        const QString& ownerUid, const QString& partitionId) const = 0;
};

class RestJoinInviteTransport final : public JoinInviteTransport {
 public:
  // Invite ids come from the sodium handle's random bytes, times from the
  // clock (the system clock when none).
  RestJoinInviteTransport(FirestoreRestClient client, std::shared_ptr<const Sodium> sodium,
                          std::shared_ptr<Clock> clock = nullptr);

  [[nodiscard]] QFuture<JoinRequestListing> listJoinRequests(const QString& documentUid, const QString& ownerUid,
                                                             const QString& partitionId) const override;
  [[nodiscard]] QFuture<QString> mintFreshInvite(const QString& documentUid, const QString& ownerUid,
                                                 const QString& partitionId) const override;
  [[nodiscard]] QFuture<void> deleteJoinRequest(const QString& documentUid, const QString& requestId,
                                                const QString& ownerUid, const QString& partitionId) const override;

 private:
  FirestoreRestClient client_;
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<Clock> clock_;
};

// A join request's fields, decoded; throws CloudDocumentShapeError when the
// device key is missing or not Base64.
[[nodiscard]] JoinRequestEntry joinRequestFromMap(const FirestoreFields& fields, const QString& requestId);

[[nodiscard]] std::shared_ptr<JoinInviteTransport> joinInviteTransportFor(const FirestoreAccess& access,
                                                                          IdTokenGetter token,
                                                                          std::shared_ptr<const Sodium> sodium,
                                                                          std::shared_ptr<Clock> clock = nullptr);

}  // namespace pv
