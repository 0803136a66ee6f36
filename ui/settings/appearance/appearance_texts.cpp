#include "ui/settings/appearance/appearance_texts.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

std::vector<LanguageChoice> offeredLanguageChoices(const std::vector<Locale>& enabled) {
  if (enabled.size() < 2) return {};
  std::vector<LanguageChoice> offered{LanguageChoice::automatic};
  for (const LanguageChoice choice : {LanguageChoice::english, LanguageChoice::italian, LanguageChoice::spanish}) {
    const std::optional<Locale> locale = localeOf(choice);
    if (!locale) continue;
    for (const Locale& each : enabled) {
      if (each.languageCode() == locale->languageCode()) {
        offered.push_back(choice);
        break;
      }
    }
  }
  return offered;
}

QString languageItemLabel(LanguageChoice choice) { return displayName(choice).value_or(u"Automatic"_s); }

QString dateFormatItemLabel(DateFormatChoice choice) {
  switch (choice) {
    case DateFormatChoice::automatic: return u"Automatic (from this computer's region)"_s;
    case DateFormatChoice::dayMonthYear: return u"31/12/2026"_s;
    case DateFormatChoice::monthDayYear: return u"12/31/2026"_s;
    case DateFormatChoice::yearMonthDay: return u"2026-12-31"_s;
  }
  return {};
}

QString numberFormatItemLabel(NumberFormatChoice choice) {
  if (choice == NumberFormatChoice::automatic) return u"Automatic (from this computer's region)"_s;
  return sample(marksOf(choice));
}

QDate sampleDay() { return QDate(2026, 12, 31); }

Brightness shownBrightness(ThemeMode mode, const QPalette& shown) {
  switch (mode) {
    case ThemeMode::light: return Brightness::light;
    case ThemeMode::dark: return Brightness::dark;
    case ThemeMode::system: break;
  }
  return shown.color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

}  // namespace pv
