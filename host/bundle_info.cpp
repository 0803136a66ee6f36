#include "host/bundle_info.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace pv::host {

BundleInfo bundleInfoOf(const QByteArray& json) {
  const QJsonObject entries = QJsonDocument::fromJson(json).object();
  const auto text = [&entries](const char* key) { return entries.value(QLatin1String(key)).toString(); };
  return {text("bundleIdentifier"), text("version"), text("updatePublicEdKey")};
}

BundleInfo compiledInBundleInfo() {
  QFile resource(QStringLiteral(":/pennyvane/bundle.json"));
  if (!resource.open(QIODevice::ReadOnly)) return {};
  return bundleInfoOf(resource.readAll());
}

}  // namespace pv::host
