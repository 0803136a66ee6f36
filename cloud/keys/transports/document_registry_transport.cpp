#include "cloud/keys/transports/document_registry_transport.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <vector>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/sync_record_rest_write.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/future_watch.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcRegistry, "pv.cloud.keys.registry")

namespace df = document_fields;

QString label(const char* operation) {
  return QStringLiteral("RestDocumentRegistryTransport.") + QString::fromLatin1(operation);
}

QString userRoot(const QString& userUid) { return QStringLiteral("sync_docs/") + userUid; }
QString at(const QString& userUid, const QString& rest) { return userRoot(userUid) + u'/' + rest; }
QString manifestPath(const QString& userUid, std::int64_t version) {
  return at(userUid, QStringLiteral("manifest/") + QString::number(version));
}
QString beaconPath(const QString& userUid, std::int64_t counter) {
  return at(userUid, QStringLiteral("recovery_anchor/") + QString::number(counter));
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Created at 1, else changed where it must exist already.
FirestoreWrite counterWrite(const QString& path, bool first, FirestoreFields fields) {
  return first ? FirestoreWrite::set(path, std::move(fields))
               : FirestoreWrite::update(path, std::move(fields), ExistsPrecondition{true});
}

// The manifest, the beacon head, the beacon. The manifest version and the
// beacon counter must still be free.
void appendGroup(std::vector<FirestoreWrite>& writes, const AnchorBeacon& beacon, const DocumentManifest& manifest,
                 const QString& userUid) {
  writes.push_back(FirestoreWrite::create(manifestPath(userUid, manifest.manifestVersion),
                                          documentManifestToMap(manifest)));
  writes.push_back(counterWrite(at(userUid, QStringLiteral("meta/recovery_anchor")), beacon.counter == 1,
                                {{QStringLiteral("counter"), beacon.counter},
                                 {QStringLiteral("manifestVersion"), manifest.manifestVersion}}));
  writes.push_back(FirestoreWrite::create(beaconPath(userUid, beacon.counter), anchorBeaconToMap(beacon)));
}

// The highest document's field, none when there is no document or it lacks
// the field.
std::optional<std::int64_t> highestValue(const std::optional<FirestoreQueryDocument>& top, const QString& field) {
  if (!top || !top->fields.contains(field)) return std::nullopt;
  return df::integer(top->fields, field);
}

}  // namespace

RestDocumentRegistryTransport::RestDocumentRegistryTransport(FirestoreRestClient client) : client_(std::move(client)) {}

QFuture<void> RestDocumentRegistryTransport::enableDocumentSync(const DocumentSyncRegistration& r,
                                                                const QString& userUid) const {
  const QString documentPath = at(userUid, QStringLiteral("documents/") + r.documentUid);
  std::vector<FirestoreWrite> writes;
  writes.push_back(FirestoreWrite::set(documentPath, {{QStringLiteral("documentUid"), r.documentUid},
                                                      {QStringLiteral("createdAt"), r.createdAtMillis},
                                                      {QStringLiteral("creatorDeviceId"), r.creatorDeviceId}}));
  writes.push_back(counterWrite(at(userUid, QStringLiteral("meta/documents")), r.newDocumentCount == 1,
                                {{QStringLiteral("count"), r.newDocumentCount},
                                 {QStringLiteral("lastDocumentUid"), r.documentUid}}));
  writes.push_back(FirestoreWrite::set(documentPath + QStringLiteral("/dek_escrow/1"),
                                       {{QStringLiteral("dekVersion"), 1},
                                        {QStringLiteral("documentUid"), r.documentUid},
                                        {QStringLiteral("sealed"), b64(r.sealedDek)},
                                        {QStringLiteral("createdAt"), r.createdAtMillis},
                                        {QStringLiteral("anchorMac"), b64(r.anchorMac)},
                                        {QStringLiteral("anchorKeyVersion"), r.anchorKeyVersion}}));
  appendGroup(writes, r.beacon, r.manifest, userUid);
  writes.push_back(syncRecordRestWrite(documentPath, r.firstRecord));
  return RestOps(client_).commit(label("enableDocumentSync"), writes);
}

QFuture<std::optional<QString>> RestDocumentRegistryTransport::fetchCreatorDeviceId(const QString& documentUid,
                                                                                   const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchCreatorDeviceId"),
                                     at(userUid, QStringLiteral("documents/") + documentUid)),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<QString> {
                  if (!fields || !fields->contains(QStringLiteral("creatorDeviceId"))) return std::nullopt;
                  return df::text(*fields, QStringLiteral("creatorDeviceId"));
                });
}

QFuture<std::optional<DocumentRegistryCounter>> RestDocumentRegistryTransport::fetchDocumentCounter(
    const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchDocumentCounter"), at(userUid, QStringLiteral("meta/documents"))),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<DocumentRegistryCounter> {
                  if (!fields) return std::nullopt;
                  const std::int64_t count = df::integer(*fields, QStringLiteral("count"));
                  (void)df::text(*fields, QStringLiteral("lastDocumentUid"));
                  return DocumentRegistryCounter{count};
                });
}

QFuture<void> RestDocumentRegistryTransport::appendManifestVersion(const AnchorBeacon& beacon,
                                                                   const DocumentManifest& manifest,
                                                                   const QString& userUid) const {
  std::vector<FirestoreWrite> writes;
  appendGroup(writes, beacon, manifest, userUid);
  return RestOps(client_).commit(label("appendManifestVersion"), writes);
}

QFuture<void> RestDocumentRegistryTransport::writeReAnchorRootBatch(const AnchorBeacon& beacon,
                                                                    const DocumentManifest& manifest,
                                                                    const QString& userUid) const {
  std::vector<FirestoreWrite> writes;
  appendGroup(writes, beacon, manifest, userUid);
  return RestOps(client_).commit(label("writeReAnchorRootBatch"), writes);
}

QFuture<void> RestDocumentRegistryTransport::writeDeviceRemovalBatch(const AnchorBeacon& beacon,
                                                                     const DocumentManifest& manifest,
                                                                     const QString& removedDeviceId,
                                                                     const QString& userUid) const {
  std::vector<FirestoreWrite> writes;
  writes.push_back(FirestoreWrite::update(at(userUid, QStringLiteral("devices/") + removedDeviceId),
                                          {{QStringLiteral("status"), "revoked"}}, ExistsPrecondition{true}));
  appendGroup(writes, beacon, manifest, userUid);
  return RestOps(client_).commit(label("writeDeviceRemovalBatch"), writes);
}

QFuture<ManifestVersionRead> RestDocumentRegistryTransport::fetchManifestVersion(std::int64_t version,
                                                                                 const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchManifestVersion"), manifestPath(userUid, version)),
                [userUid, version](const std::optional<FirestoreFields>& fields) {
                  if (!fields) return ManifestVersionRead{false, std::nullopt};
                  try {
                    return ManifestVersionRead{true, documentManifestFromMap(*fields)};
                  } catch (const CloudDocumentShapeError& error) {
                    qCDebug(lcRegistry).noquote().nospace()
                        << "RestDocumentRegistryTransport: manifest " << userUid << "/" << version
                        << " failed to decode (" << error.what()
                        << ") — treating as unverifiable, not crashing.";
                    return ManifestVersionRead{true, std::nullopt};
                  }
                });
}

QFuture<std::optional<std::int64_t>> RestDocumentRegistryTransport::fetchHighestManifestVersionNumber(
    const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).highest(label("fetchHighestManifestVersionNumber"), QStringLiteral("manifest"),
                                         userRoot(userUid), QStringLiteral("manifestVersion")),
                [](const std::optional<FirestoreQueryDocument>& top) {
                  return highestValue(top, QStringLiteral("manifestVersion"));
                });
}

QFuture<std::optional<AnchorBeacon>> RestDocumentRegistryTransport::fetchBeacon(std::int64_t counter,
                                                                                const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchBeacon"), beaconPath(userUid, counter)),
                [userUid, counter](const std::optional<FirestoreFields>& fields) -> std::optional<AnchorBeacon> {
                  if (!fields) return std::nullopt;
                  try {
                    return anchorBeaconFromMap(*fields);
                  } catch (const CloudDocumentShapeError& error) {
                    qCDebug(lcRegistry).noquote().nospace()
                        << "RestDocumentRegistryTransport: beacon " << userUid << "/" << counter
                        << " failed to decode (" << error.what() << ") — treating as unverifiable, not crashing.";
                    return std::nullopt;
                  }
                });
}

QFuture<std::int64_t> RestDocumentRegistryTransport::fetchHighestBeaconCounter(const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).highest(label("fetchHighestBeaconCounter"), QStringLiteral("recovery_anchor"),
                                         userRoot(userUid), QStringLiteral("counter")),
                [](const std::optional<FirestoreQueryDocument>& top) {
                  return highestValue(top, QStringLiteral("counter")).value_or(0);
                });
}

std::shared_ptr<DocumentRegistryTransport> documentRegistryTransportFor(const FirestoreAccess& access,
                                                                        IdTokenGetter token) {
  return restTransportFor<DocumentRegistryTransport>(access, std::move(token), [](FirestoreRestClient client) {
    return std::make_shared<RestDocumentRegistryTransport>(std::move(client));
  });
}

}  // namespace pv
