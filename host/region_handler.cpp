#include "host/region_handler.h"

#include <QLocale>

#include "app/platform/method_channel.h"

namespace pv {

QVariantMap regionReplyOf(const QByteArray& name) {
  // "de_CH.UTF-8@euro": the codeset and the modifier name no territory.
  QByteArray bare = name;
  const qsizetype cut = bare.indexOf('.');
  if (cut >= 0) bare.truncate(cut);
  const qsizetype modifier = bare.indexOf('@');
  if (modifier >= 0) bare.truncate(modifier);
  QString language;
  QString region;
  const QLocale locale(QString::fromLatin1(bare));
  if (!bare.isEmpty() && bare != "C" && bare != "POSIX" && locale.language() != QLocale::C &&
      locale.language() != QLocale::AnyLanguage) {
    language = QLocale::languageToCode(locale.language());
    // A bare language gets a likely territory from QLocale; the system gave none.
    if ((bare.contains('_') || bare.contains('-')) && locale.territory() != QLocale::AnyTerritory) {
      region = QLocale::territoryToCode(locale.territory());
    }
  }
  return {{QStringLiteral("language"), language}, {QStringLiteral("region"), region}};
}

QByteArray systemLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray value = qgetenv(variable);
    if (!value.isEmpty()) return value;
  }
  return QByteArrayLiteral("C");
}

void installRegionHandler(MethodChannel& channel) {
  channel.setMethodCallHandler([](const QString& method, const QVariant&) {
    if (method != QLatin1String("currentLocale")) return replyNotImplemented();
    return replyValue(regionReplyOf(systemLocaleName()));
  });
}

}  // namespace pv
