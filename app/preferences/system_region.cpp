#include "app/preferences/system_region.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <exception>

#include "core/future_watch.h"

namespace pv {
namespace {

QString replaced(const QString& code, std::initializer_list<std::pair<const char*, const char*>> table) {
  for (const auto& [old, current] : table) {
    if (code == QLatin1String(old)) return QString::fromLatin1(current);
  }
  return code;
}

}  // namespace

QString Locale::languageCode() const {
  return replaced(language.toLower(), {{"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}});
}

QString Locale::countryCode() const {
  return replaced(country.toUpper(),
                  {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}});
}

QString Locale::name() const {
  const QString region = countryCode();
  return region.isEmpty() ? languageCode() : languageCode() + u'_' + region;
}

std::optional<Locale> localeFromName(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  const QString base = name.section(u'.', 0, 0).section(u'@', 0, 0);
  static const QRegularExpression separators(QStringLiteral("[_-]"));
  const QStringList parts = base.split(separators);
  const QString language = parts.first().toLower();
  static const QRegularExpression languageForm(QStringLiteral("\\A[a-z]{2,3}\\z"));
  if (!languageForm.match(language).hasMatch()) return std::nullopt;

  QString region;
  if (const qsizetype at = name.indexOf(u'@'); at >= 0) {
    static const QRegularExpression overrideForm(QStringLiteral("\\Arg=([a-zA-Z]{2})zzzz\\z"));
    for (const QString& modifier : name.mid(at + 1).split(u';')) {
      const QRegularExpressionMatch match = overrideForm.match(modifier);
      if (match.hasMatch() && match.captured(1).toUpper() != QStringLiteral("ZZ")) {
        region = match.captured(1).toUpper();
        break;
      }
    }
  }
  if (region.isEmpty()) {
    if (parts.size() < 2) return std::nullopt;
    region = parts.last().toUpper();
    static const QRegularExpression regionForm(QStringLiteral("\\A[A-Z]{2}\\z"));
    if (!regionForm.match(region).hasMatch()) return std::nullopt;
  }
  return Locale{language, region};
}

std::optional<Locale> regionOfLocale(const QLocale& locale) {
  if (locale.territory() == QLocale::AnyTerritory) return std::nullopt;
  Locale region{QLocale::languageToCode(locale.language()), QLocale::territoryToCode(locale.territory())};
  if (region.countryCode().isEmpty()) return std::nullopt;
  return region;
}

std::optional<Locale> regionFromPlatformDispatcher() { return regionOfLocale(QLocale::system()); }

QString platformLocaleName() { return QLocale::system().name(); }

RegionChannel::~RegionChannel() = default;

QFuture<std::optional<Locale>> readSystemRegion(RegionChannel* channel, const QString& platformName) {
  const auto fallback = [platformName](const std::optional<Locale>& host) {
    return host.has_value() ? host : localeFromName(platformName);
  };
  if (channel == nullptr) return QtFuture::makeReadyFuture(fallback(std::nullopt));
  QFuture<QVariantMap> reply;
  try {
    reply = channel->currentLocale();
  } catch (...) {
    reply = QtFuture::makeExceptionalFuture<QVariantMap>(std::current_exception());
  }
  // The host may answer from any thread.
  const QFuture<std::optional<Locale>> host =
      thenOn(QCoreApplication::instance(), reply, [](const QVariantMap& members) -> std::optional<Locale> {
        const QString region = members.value(QStringLiteral("region")).toString();
        if (region.isEmpty()) return std::nullopt;
        const QString language = members.value(QStringLiteral("language")).toString();
        return Locale{language.isEmpty() ? QStringLiteral("en") : language, region};
      });
  return continueOn(host, [fallback](const QFuture<std::optional<Locale>>& ended) -> QFuture<std::optional<Locale>> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const RegionChannelMissing&) {
        return QtFuture::makeReadyFuture(fallback(std::nullopt));
      } catch (const RegionChannelPlatformError&) {
        return QtFuture::makeReadyFuture(fallback(std::nullopt));
      }
    }
    if (!holdsValue(ended)) return ended;  // cancelled stays cancelled
    return QtFuture::makeReadyFuture(fallback(ended.result()));
  });
}

QFuture<std::optional<Locale>> readSystemNumberRegion(RegionChannel* channel, const QString& platformName) {
  return recoverOn(readSystemRegion(channel, platformName), [] { return std::optional<Locale>(); });
}

QFuture<bool> systemNumberRegionWasRead(RegionChannel* channel, const QString& platformName) {
  return thenOn(QCoreApplication::instance(), readSystemNumberRegion(channel, platformName),
                [](const std::optional<Locale>& region) { return region.has_value(); });
}

}  // namespace pv
