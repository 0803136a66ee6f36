// DEK lanes: a document's data key of one version sealed to a receiving
// device and signed by the delivering one, at "sync_docs/<user>/documents/
// <document>/wrapped_deks/<receiver>/versions/<dekVersion>/from/<approver>".
// Lanes go in and out as they are; the signature and the seal are checked by
// the callers. Futures finish on the UI thread; store failures come as
// RestTransportFailure of "RestDocumentDekLaneTransport.<operation>". Sealed
// keys and signatures never reach a log.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "cloud/store/firestore_access.h"

namespace pv {

inline constexpr std::int64_t kDekLaneWrapVersion = 1;

// A lane as read.
struct DocumentDekLaneWire {
  std::int64_t v = kDekLaneWrapVersion;
  QByteArray sealedDek;
  QString approverDeviceId;
  QByteArray provenanceSig;
  friend bool operator==(const DocumentDekLaneWire&, const DocumentDekLaneWire&) = default;
};

// A lane as written.
struct DocumentDekLane {
  QString approverDeviceId;
  std::int64_t createdAtMillis = 0;
  std::int64_t dekVersion = 0;
  QString documentUid;
  QByteArray provenanceSig;
  QByteArray sealedDek;
  QString deviceId;  // the receiver
  std::int64_t wrapVersion = kDekLaneWrapVersion;
};

class DocumentDekLaneTransport {
 public:
  virtual ~DocumentDekLaneTransport() = default;

  // Replaces the lane document with exactly its eight fields.
  [[nodiscard]] virtual QFuture<void> writeDekLane(const DocumentDekLane& lane, const QString& userUid) const = 0;
  // None when there is no lane; a lane of the wrong shape fails with
  // CloudDocumentShapeError.
  [[nodiscard]] virtual QFuture<std::optional<DocumentDekLaneWire>> fetchDekLane(const QString& approverDeviceId,
                                                                                std::int64_t dekVersion,
                                                                                const QString& documentUid,
                                                                                const QString& deviceId,
                                                                                const QString& userUid) const = 0;
};

class RestDocumentDekLaneTransport final : public DocumentDekLaneTransport {
 public:
  explicit RestDocumentDekLaneTransport(FirestoreRestClient client);

  [[nodiscard]] QFuture<void> writeDekLane(const DocumentDekLane& lane, const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<DocumentDekLaneWire>> fetchDekLane(const QString& approverDeviceId,
                                                                        std::int64_t dekVersion,
                                                                        const QString& documentUid,
                                                                        const QString& deviceId,
                                                                        const QString& userUid) const override;

 private:
  FirestoreRestClient client_;
};

// The lane document's fields, decoded; throws CloudDocumentShapeError.
[[nodiscard]] DocumentDekLaneWire documentDekLaneFromMap(const FirestoreFields& fields);

[[nodiscard]] std::shared_ptr<DocumentDekLaneTransport> documentDekLaneTransportFor(const FirestoreAccess& access,
                                                                                    IdTokenGetter token);

}  // namespace pv
