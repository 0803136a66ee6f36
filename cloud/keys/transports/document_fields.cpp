#include "cloud/keys/transports/document_fields.h"

#include <cmath>

namespace pv::document_fields {
namespace {

[[noreturn]] void shape(const QString& name, const char* rule) {
  throw CloudDocumentShapeError((name + QStringLiteral(": ") + QString::fromLatin1(rule)).toStdString());
}

}  // namespace

std::optional<std::int64_t> integralOf(const FirestoreValue& value) {
  if (const qint64* integer = value.as<qint64>()) return *integer;
  if (const double* real = value.as<double>()) {
    // 2^63 is exact in a double; everything below it converts.
    if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -9223372036854775808.0 &&
        *real < 9223372036854775808.0) {
      return static_cast<std::int64_t>(*real);
    }
  }
  return std::nullopt;
}

const FirestoreValue& required(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = fields.find(name);
  if (value == nullptr || value->isAbsent()) shape(name, "is missing");
  return *value;
}

QString text(const FirestoreFields& fields, const QString& name) {
  const QString* value = required(fields, name).as<QString>();
  if (value == nullptr) shape(name, "must be text");
  return *value;
}

std::int64_t integer(const FirestoreFields& fields, const QString& name) {
  const std::optional<std::int64_t> value = integralOf(required(fields, name));
  if (!value) shape(name, "must be an integer");
  return *value;
}

QByteArray base64Of(const FirestoreValue& value, const QString& name) {
  const QString* encoded = value.as<QString>();
  if (encoded == nullptr) shape(name, "must be Base64 text");
  auto decoded = QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // toLatin1 turns what is not Latin-1 into '?', which the decoder refuses.
  if (!decoded) shape(name, "is not valid Base64");
  return std::move(*decoded);
}

QByteArray base64(const FirestoreFields& fields, const QString& name) {
  return base64Of(required(fields, name), name);
}

std::optional<QString> optionalText(const FirestoreFields& fields, const QString& name) {
  const FirestoreValue* value = fields.find(name);
  if (value == nullptr) return std::nullopt;
  const QString* text = value->as<QString>();
  return text ? std::optional<QString>(*text) : std::nullopt;
}

QString documentIdOf(const QString& name) { return name.section(u'/', -1); }

}  // namespace pv::document_fields
