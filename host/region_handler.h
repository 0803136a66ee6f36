// "pennyvane/region": "currentLocale" replies the system locale's language
// and region codes, each "" where the system gives none (the C and POSIX
// locales, a locale without a territory).
#pragma once

#include <QLocale>
#include <QVariantMap>

namespace pv {

class MethodChannel;

[[nodiscard]] QVariantMap regionReplyOf(const QLocale& locale);
void installRegionHandler(MethodChannel& channel);

}  // namespace pv
