#include "cloud/store/feature_flag_documents.h"

#include "cloud/store/rest_ops.h"
#include "core/error.h"

namespace pv {

FeatureFlagDocuments::~FeatureFlagDocuments() = default;

QFuture<std::optional<FirestoreFields>> RestFeatureFlagDocuments::readDocument(const QString& collection,
                                                                               const QString& documentId) {
  for (const QString* segment : {&collection, &documentId}) {
    if (segment->isEmpty() || segment->contains(u'/')) {
      return QtFuture::makeExceptionalFuture<std::optional<FirestoreFields>>(
          std::make_exception_ptr(ArgumentError("documentId", "must be one path segment")));
    }
  }
  return RestOps(client_).get(QStringLiteral("RestFeatureFlagDocuments.readDocument"), collection + u'/' + documentId);
}

bool flagDocumentEnabled(const FirestoreFields& document) {
  const FirestoreValue* enabled = document.find(QStringLiteral("enabled"));
  const bool* flag = enabled != nullptr ? enabled->as<bool>() : nullptr;
  return flag != nullptr && *flag;
}

}  // namespace pv
