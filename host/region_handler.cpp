#include "host/region_handler.h"

#include "app/platform/method_channel.h"

namespace pv {

QVariantMap regionReplyOf(const QLocale& locale) {
  QString language;
  QString region;
  if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage) {
    language = QLocale::languageToCode(locale.language());
    if (locale.territory() != QLocale::AnyTerritory) region = QLocale::territoryToCode(locale.territory());
  }
  return {{QStringLiteral("language"), language}, {QStringLiteral("region"), region}};
}

void installRegionHandler(MethodChannel& channel) {
  channel.setMethodCallHandler([](const QString& method, const QVariant&) {
    if (method != QLatin1String("currentLocale")) return replyNotImplemented();
    return replyValue(regionReplyOf(QLocale::system()));
  });
}

}  // namespace pv
