#include "cloud/keys/transports/join_invite_transport.h"

#include <QCoreApplication>
#include <QDateTime>

#include <array>
#include <vector>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/clock.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"

namespace pv {
namespace {

namespace df = document_fields;

QString label(const char* operation) {
  return QStringLiteral("RestJoinInviteTransport.") + QString::fromLatin1(operation);
}

QString partitionPath(const QString& ownerUid, const QString& documentUid, const QString& partitionId) {
  return QStringLiteral("sync_docs/") + ownerUid + QStringLiteral("/documents/") + documentUid +
         QStringLiteral("/partitions/") + partitionId;
}

// The document path of a resource name: what follows its first
// "/documents/".
QString pathOfName(const QString& name) {
  static const QString marker = QStringLiteral("/documents/");
  const qsizetype at = name.indexOf(marker);
  return at < 0 ? name : name.mid(at + marker.size());
}

std::optional<QString> nonEmptyText(const FirestoreFields& fields, const QString& name) {
  std::optional<QString> text = df::optionalText(fields, name);
  if (text && text->isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

JoinRequestEntry joinRequestFromMap(const FirestoreFields& fields, const QString& requestId) {
  return JoinRequestEntry{requestId, df::base64(fields, QStringLiteral("devicePubKey")),
                          nonEmptyText(fields, QStringLiteral("deviceName")),
                          nonEmptyText(fields, QStringLiteral("email"))};
}

RestJoinInviteTransport::RestJoinInviteTransport(FirestoreRestClient client, std::shared_ptr<const Sodium> sodium,
                                                 std::shared_ptr<Clock> clock)
    : client_(std::move(client)),
      sodium_(std::move(sodium)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QFuture<JoinRequestListing> RestJoinInviteTransport::listJoinRequests(const QString& documentUid,
                                                                      const QString& ownerUid,
                                                                      const QString& partitionId) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(label("listJoinRequests"), QStringLiteral("join_requests"),
                                       partitionPath(ownerUid, documentUid, partitionId)),
                [](const std::vector<FirestoreQueryDocument>& documents) {
                  JoinRequestListing listing;
                  for (const FirestoreQueryDocument& document : documents) {
                    const QString id = df::documentIdOf(document.name);
                    try {
                      listing.requests.append(joinRequestFromMap(document.fields, id));
                    } catch (const CloudDocumentShapeError&) {
                      listing.unreadableIds.append(id);
                    }
                  }
                  return listing;
                });
}

QFuture<QString> RestJoinInviteTransport::mintFreshInvite(const QString& documentUid, const QString& ownerUid,
                                                          const QString& partitionId) const {
  const QString parent = partitionPath(ownerUid, documentUid, partitionId);
  const RestOps ops(client_);
  return thenOn(QCoreApplication::instance(),
                ops.query(label("mintFreshInvite"), QStringLiteral("join_invites"), parent),
                [ops, parent, sodium = sodium_, clock = clock_](const std::vector<FirestoreQueryDocument>& old) {
                  std::array<unsigned char, 16> bytes{};
                  sodium->randomBytes(bytes);
                  const QString inviteId = QString::fromLatin1(
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
                  const qint64 createdAt = clock->now().toMSecsSinceEpoch();
                  std::vector<FirestoreWrite> writes;
                  for (const FirestoreQueryDocument& invite : old) writes.push_back(FirestoreWrite::remove(pathOfName(invite.name)));
                  writes.push_back(FirestoreWrite::set(parent + QStringLiteral("/join_invites/") + inviteId,
                                                       {{QStringLiteral("v"), 1},
                                                        {QStringLiteral("createdAtMillis"), createdAt},
                                                        {QStringLiteral("expiresAtMillis"),
                                                         createdAt + kJoinInviteLifetime.count()},
                                                        {QStringLiteral("requestCount"), 0}}));
                  return thenOn(QCoreApplication::instance(), ops.commit(label("mintFreshInvite"), writes),
                                [inviteId] { return inviteId; });
                });
}

QFuture<void> RestJoinInviteTransport::deleteJoinRequest(const QString& documentUid, const QString& requestId,
                                                         const QString& ownerUid, const QString& partitionId) const {
  // One document of the collection, never a path below or beside it.
  if (requestId.isEmpty() || requestId.contains(u'/')) throw ArgumentError("requestId", "must be one document id");
  return RestOps(client_).commit(
      label("deleteJoinRequest"),
      {FirestoreWrite::remove(partitionPath(ownerUid, documentUid, partitionId) + QStringLiteral("/join_requests/") +
                              requestId)});
}

std::shared_ptr<JoinInviteTransport> joinInviteTransportFor(const FirestoreAccess& access, IdTokenGetter token,
                                                            std::shared_ptr<const Sodium> sodium,
                                                            std::shared_ptr<Clock> clock) {
  return restTransportFor<JoinInviteTransport>(
      access, std::move(token), [&sodium, &clock](FirestoreRestClient client) {
        return std::make_shared<RestJoinInviteTransport>(std::move(client), std::move(sodium), std::move(clock));
      });
}

}  // namespace pv
