#include "update/sparkle/sparkle_status.h"

#include "core/error.h"

namespace pv {
namespace {

bool isNone(const QVariant& value) { return !value.isValid() || value.isNull(); }

std::optional<QString> text(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QLatin1String(key));
  if (isNone(value)) return std::nullopt;
  if (value.typeId() != QMetaType::QString) {
    throw Error(QStringLiteral("the update status entry \"%1\" is not a text").arg(QLatin1String(key)).toStdString());
  }
  return value.toString();
}

bool flag(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QLatin1String(key));
  if (isNone(value)) return false;
  if (value.typeId() != QMetaType::Bool) {
    throw Error(QStringLiteral("the update status entry \"%1\" is not a bool").arg(QLatin1String(key)).toStdString());
  }
  return value.toBool();
}

std::optional<QDateTime> moment(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QLatin1String(key));
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return QDateTime::fromMSecsSinceEpoch(value.toLongLong());
    default:
      return std::nullopt;
  }
}

}  // namespace

SparkleStatus SparkleStatus::fromMap(const QVariantMap& map) {
  SparkleStatus status;
  status.state = text(map, "state").value_or(QStringLiteral("notStarted"));
  status.readyVersion = text(map, "readyVersion");
  status.lastCheckedAt = moment(map, "lastCheckedAtMs");
  status.newestSignedAppcastAt = moment(map, "newestSignedAppcastMs");
  status.feedVerificationFailing = flag(map, "feedVerificationFailing");
  status.installFailed = flag(map, "installFailed");
  status.message = text(map, "message");
  return status;
}

bool SparkleStatus::refused() const {
  return state == QLatin1String("disabled") || state == QLatin1String("noKey") ||
         state == QLatin1String("keyMismatch") || state == QLatin1String("startFailed");
}

bool SparkleStatus::busy() const {
  return state == QLatin1String("checking") || state == QLatin1String("found") || state == QLatin1String("preparing");
}

}  // namespace pv
