// The account's document registry in the cloud store, under
// "sync_docs/<user>": the signed manifests ("manifest/<version>"), the
// anchor beacons ("recovery_anchor/<counter>"), the counters
// "meta/recovery_anchor" and "meta/documents", one registry document per
// synchronised document with its first DEK escrow and first record, and the
// revoked status of a removed device. DocumentRegistryTransport moves these
// documents; their signatures and MACs are made and checked elsewhere.
//
// Every batch is one atomic commit. A manifest version and a beacon counter
// are only ever created: a commit that meets either taken fails whole, so
// two devices appending at once cannot overwrite each other; the loser reads
// the head again. Futures finish on the UI thread; store failures come as
// RestTransportFailure of "RestDocumentRegistryTransport.<operation>".
// Nothing here logs key bytes, signatures or MACs.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "cloud/keys/codec/record_to_write.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/store/firestore_access.h"

namespace pv {

// Not there (exists false); decoded; there but undecodable (exists true, no
// manifest).
struct ManifestVersionRead {
  bool exists = false;
  std::optional<DocumentManifest> manifest;
};

struct DocumentRegistryCounter {
  std::int64_t count = 0;
  friend bool operator==(const DocumentRegistryCounter&, const DocumentRegistryCounter&) = default;
};

// What enableDocumentSync writes for a newly registered document.
struct DocumentSyncRegistration {
  std::int64_t anchorKeyVersion = 0;
  QByteArray anchorMac;
  AnchorBeacon beacon;
  std::int64_t createdAtMillis = 0;
  QString creatorDeviceId;
  QString documentUid;
  DocumentManifest manifest;
  std::int64_t newDocumentCount = 0;  // the stored count plus one
  QByteArray sealedDek;
  RecordToWrite firstRecord;
};

class DocumentRegistryTransport {
 public:
  virtual ~DocumentRegistryTransport() = default;

  // The registration batch: registry document, meta/documents, DEK escrow 1,
  // the manifest-and-beacon group, the first record.
  [[nodiscard]] virtual QFuture<void> enableDocumentSync(const DocumentSyncRegistration& registration,
                                                         const QString& userUid) const = 0;
  // None when the document or its field is absent.
  [[nodiscard]] virtual QFuture<std::optional<QString>> fetchCreatorDeviceId(const QString& documentUid,
                                                                            const QString& userUid) const = 0;
  // None when meta/documents is absent.
  [[nodiscard]] virtual QFuture<std::optional<DocumentRegistryCounter>> fetchDocumentCounter(
      const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> appendManifestVersion(const AnchorBeacon& beacon,
                                                            const DocumentManifest& manifest,
                                                            const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<ManifestVersionRead> fetchManifestVersion(std::int64_t version,
                                                                          const QString& userUid) const = 0;
  // None for an empty collection.
  [[nodiscard]] virtual QFuture<std::optional<std::int64_t>> fetchHighestManifestVersionNumber(
      const QString& userUid) const = 0;
  // None when absent or undecodable.
  [[nodiscard]] virtual QFuture<std::optional<AnchorBeacon>> fetchBeacon(std::int64_t counter,
                                                                         const QString& userUid) const = 0;
  // 0 for an empty collection.
  [[nodiscard]] virtual QFuture<std::int64_t> fetchHighestBeaconCounter(const QString& userUid) const = 0;
  // The device's status set to "revoked" (the device must exist), then the
  // manifest-and-beacon group.
  [[nodiscard]] virtual QFuture<void> writeDeviceRemovalBatch(const AnchorBeacon& beacon,
                                                              const DocumentManifest& manifest,
                                                              const QString& removedDeviceId,
                                                              const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> writeReAnchorRootBatch(const AnchorBeacon& beacon,
                                                             const DocumentManifest& manifest,
                                                             const QString& userUid) const = 0;
};

class RestDocumentRegistryTransport final : public DocumentRegistryTransport {
 public:
  explicit RestDocumentRegistryTransport(FirestoreRestClient client);

  [[nodiscard]] QFuture<void> enableDocumentSync(const DocumentSyncRegistration& registration,
                                                 const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<QString>> fetchCreatorDeviceId(const QString& documentUid,
                                                                    const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<DocumentRegistryCounter>> fetchDocumentCounter(
      const QString& userUid) const override;
  [[nodiscard]] QFuture<void> appendManifestVersion(const AnchorBeacon& beacon, const DocumentManifest& manifest,
                                                    const QString& userUid) const override;
  [[nodiscard]] QFuture<ManifestVersionRead> fetchManifestVersion(std::int64_t version,
                                                                  const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<std::int64_t>> fetchHighestManifestVersionNumber(
      const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<AnchorBeacon>> fetchBeacon(std::int64_t counter,
                                                                 const QString& userUid) const override;
  [[nodiscard]] QFuture<std::int64_t> fetchHighestBeaconCounter(const QString& userUid) const override;
  [[nodiscard]] QFuture<void> writeDeviceRemovalBatch(const AnchorBeacon& beacon, const DocumentManifest& manifest,
                                                      const QString& removedDeviceId,
                                                      const QString& userUid) const override;
  [[nodiscard]] QFuture<void> writeReAnchorRootBatch(const AnchorBeacon& beacon, const DocumentManifest& manifest,
                                                     const QString& userUid) const override;

 private:
  FirestoreRestClient client_;
};

[[nodiscard]] std::shared_ptr<DocumentRegistryTransport> documentRegistryTransportFor(const FirestoreAccess& access,
                                                                                      IdTokenGetter token);

}  // namespace pv
