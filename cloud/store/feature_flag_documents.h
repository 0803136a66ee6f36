// The cloud store's feature flag documents, collection "feature_flags": a
// flag is on only when its document's field "enabled" is the boolean true.
// The shell's server switch and the sync kill switch read their flags here.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

#include "cloud/store/firestore_rest_client.h"

namespace pv {

inline constexpr const char* kFeatureFlagsCollection = "feature_flags";

// Reads one document of the store: its fields, none when it does not exist;
// fails otherwise.
class FeatureFlagDocuments {
 public:
  virtual ~FeatureFlagDocuments();
  [[nodiscard]] virtual QFuture<std::optional<FirestoreFields>> readDocument(const QString& collection,
                                                                             const QString& documentId) = 0;
};

// Through the store's REST client; fails with RestTransportFailure
// ("RestFeatureFlagDocuments.readDocument"), and with ArgumentError for a
// collection or id that is not one path segment. UI thread.
class RestFeatureFlagDocuments final : public FeatureFlagDocuments {
 public:
  explicit RestFeatureFlagDocuments(FirestoreRestClient client) : client_(std::move(client)) {}
  [[nodiscard]] QFuture<std::optional<FirestoreFields>> readDocument(const QString& collection,
                                                                     const QString& documentId) override;

 private:
  FirestoreRestClient client_;
};

// True only when the field "enabled" is the boolean true.
[[nodiscard]] bool flagDocumentEnabled(const FirestoreFields& document);

}  // namespace pv
