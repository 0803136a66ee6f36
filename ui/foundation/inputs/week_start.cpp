#include "ui/foundation/inputs/week_start.h"

#include <QCalendarWidget>
#include <QHash>

#include "app/preferences/system_region.h"

namespace pv {

namespace {

bool listed(const char* const* codes, const QString& code) {
  for (const char* const* c = codes; *c != nullptr; ++c) {
    if (code == QLatin1String(*c)) return true;
  }
  return false;
}

constexpr const char* kSundayRegions[] = {
    "AG", "AS", "BD", "BR", "BS", "BT", "BW", "BZ", "CA", "CO", "DM", "DO", "ET", "GT", "GU", "HK", "HN", "ID", "IL",
    "IN", "JM", "JP", "KE", "KH", "KR", "LA", "MH", "MM", "MO", "MT", "MX", "MZ", "NI", "NP", "PA", "PE", "PH", "PK",
    "PR", "PT", "PY", "SA", "SG", "SV", "TH", "TT", "TW", "UM", "US", "VE", "VI", "WS", "YE", "ZA", "ZW", nullptr};
constexpr const char* kSaturdayRegions[] = {"AE", "AF", "BH", "DJ", "DZ", "EG", "IQ", "IR", "JO", "KW",
                                            "LY", "OM", "QA", "SD", "SY", nullptr};

// Withdrawn codes are replaced on an exact match only: "bu" stays "bu".
QString currentCountryCode(const QString& code) {
  static const QHash<QString, QString> retired{{QStringLiteral("BU"), QStringLiteral("MM")},
                                               {QStringLiteral("DD"), QStringLiteral("DE")},
                                               {QStringLiteral("FX"), QStringLiteral("FR")},
                                               {QStringLiteral("TP"), QStringLiteral("TL")},
                                               {QStringLiteral("YD"), QStringLiteral("YE")},
                                               {QStringLiteral("ZR"), QStringLiteral("CD")}};
  return retired.value(code, code);
}

}  // namespace

std::optional<int> firstDayOfWeekIndexFor(const std::optional<Locale>& region) {
  if (!region.has_value() || region->country.isEmpty()) return std::nullopt;
  const QString code = currentCountryCode(region->country).toUpper();
  if (listed(kSundayRegions, code)) return 0;
  if (listed(kSaturdayRegions, code)) return 6;
  if (code == QLatin1String("MV")) return 5;
  return 1;
}

int firstDayOfWeekIndexOr(const std::optional<Locale>& region, const QLocale& language) {
  if (const std::optional<int> byRegion = firstDayOfWeekIndexFor(region)) return *byRegion;
  // Qt counts Monday as 1 through Sunday as 7.
  return static_cast<int>(language.firstDayOfWeek()) % 7;
}

Qt::DayOfWeek WeekStartLocalizations::firstDayOfWeek() const noexcept {
  // Qt counts Monday as 1 and Sunday as 7.
  return firstDayOfWeekIndex_ == 0 ? Qt::Sunday : static_cast<Qt::DayOfWeek>(firstDayOfWeekIndex_);
}

void WeekStartLocalizations::applyTo(QCalendarWidget& calendar) const {
  calendar.setLocale(delegate_);
  calendar.setFirstDayOfWeek(firstDayOfWeek());
}

}  // namespace pv
