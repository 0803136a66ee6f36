// "pennyvane/region": "currentLocale" replies the system locale's language
// and region codes, each "" where the system gives none: both for the C and
// POSIX locales, the region for a locale named without a territory ("de").
#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace pv {

class MethodChannel;

// The reply for the locale the system names `name` ("de_CH.UTF-8"), as
// QLocale::system() reads it.
[[nodiscard]] QVariantMap regionReplyOf(const QByteArray& name);
// The name QLocale::system() is made from: LC_ALL, else LC_MESSAGES, else
// LANG.
[[nodiscard]] QByteArray systemLocaleName();
void installRegionHandler(MethodChannel& channel);

}  // namespace pv
