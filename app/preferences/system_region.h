// The computer's region: a language and a country, read from the host
// program's region channel when there is one, else from the system locale's
// name. Dates and numbers follow it while their preferences are automatic.
// Its futures finish on the application's thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "core/error.h"

class QLocale;

namespace pv {

// A language code and a country code (empty for none), kept as given.
struct Locale {
  QString language;
  QString country;

  // Lower case, a deprecated code replaced (iw is he).
  [[nodiscard]] QString languageCode() const;
  // Upper case, a retired code replaced (DD is DE); empty for none.
  [[nodiscard]] QString countryCode() const;
  // "en_US", or "en" without a country, in current codes.
  [[nodiscard]] QString name() const;
  friend bool operator==(const Locale&, const Locale&) = default;
};

// From a locale name such as "de_CH.UTF-8@rg=frzzzz": none unless it names a
// language of two or three letters and a region of two.
[[nodiscard]] std::optional<Locale> localeFromName(const QString& name);

// The locale of `locale` when it has a country, else none.
[[nodiscard]] std::optional<Locale> regionOfLocale(const QLocale& locale);
// The system locale when it has a country, else none.
[[nodiscard]] std::optional<Locale> regionFromPlatformDispatcher();

// The host's "pennyvane/region" channel, method "currentLocale": a map with
// the texts "language" and "region".
class RegionChannel {
 public:
  virtual ~RegionChannel();
  [[nodiscard]] virtual QFuture<QVariantMap> currentLocale() = 0;
};
// The host has no handler for the channel.
class RegionChannelMissing : public Error {
 public:
  using Error::Error;
};
// The host answered with an error of its own.
class RegionChannelPlatformError : public Error {
 public:
  using Error::Error;
};

// The host's region (none without a channel, a missing handler, a platform
// error or a reply without a region), else localeFromName(platformName).
// Another failure of the host fails the read.
[[nodiscard]] QFuture<std::optional<Locale>> readSystemRegion(RegionChannel* channel, const QString& platformName);
// readSystemRegion with every failure giving none.
[[nodiscard]] QFuture<std::optional<Locale>> readSystemNumberRegion(RegionChannel* channel,
                                                                    const QString& platformName);
[[nodiscard]] QFuture<bool> systemNumberRegionWasRead(RegionChannel* channel, const QString& platformName);
// The name of the system locale, for the reads above.
[[nodiscard]] QString platformLocaleName();

}  // namespace pv
