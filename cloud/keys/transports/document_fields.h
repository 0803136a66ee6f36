// Typed reads of the fields of a cloud document for the transports: each
// required read fails with a CloudDocumentShapeError that names the field
// (never its value). Pure; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "cloud/store/firestore_values.h"
#include "core/error.h"

namespace pv {

// A document or map whose fields are missing or of another type.
class CloudDocumentShapeError : public Error {
 public:
  using Error::Error;
};

namespace document_fields {

// An integer, or a real with an integral value inside 64 bits.
[[nodiscard]] std::optional<std::int64_t> integralOf(const FirestoreValue& value);

[[nodiscard]] const FirestoreValue& required(const FirestoreFields& fields, const QString& name);
[[nodiscard]] QString text(const FirestoreFields& fields, const QString& name);
[[nodiscard]] std::int64_t integer(const FirestoreFields& fields, const QString& name);
// Standard Base64 text, decoded.
[[nodiscard]] QByteArray base64(const FirestoreFields& fields, const QString& name);
[[nodiscard]] QByteArray base64Of(const FirestoreValue& value, const QString& name);
// The text when the field is text, none otherwise.
[[nodiscard]] std::optional<QString> optionalText(const FirestoreFields& fields, const QString& name);

// The last "/"-separated segment of a document's resource name.
[[nodiscard]] QString documentIdOf(const QString& name);

}  // namespace document_fields
}  // namespace pv
