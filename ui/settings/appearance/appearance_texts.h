// What the Appearance tab's lists offer and say, worked out apart from the
// widgets. Pure.
#pragma once

#include <QPalette>
#include <QString>

#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/language_preference.h"
#include "app/preferences/number_format_preference.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/preferences/theme_preference.h"

namespace pv {

// Automatic, then each language whose language code an enabled locale has;
// empty (no row at all) with fewer than two enabled locales.
[[nodiscard]] std::vector<LanguageChoice> offeredLanguageChoices(const std::vector<Locale>& enabled);
// The language's own name; "Automatic" for automatic.
[[nodiscard]] QString languageItemLabel(LanguageChoice choice);

inline constexpr DateFormatChoice kDateFormatChoices[] = {DateFormatChoice::automatic, DateFormatChoice::dayMonthYear,
                                                          DateFormatChoice::monthDayYear,
                                                          DateFormatChoice::yearMonthDay};
// "Automatic (from this computer's region)", "31/12/2026", "12/31/2026",
// "2026-12-31".
[[nodiscard]] QString dateFormatItemLabel(DateFormatChoice choice);

inline constexpr NumberFormatChoice kNumberFormatChoices[] = {
    NumberFormatChoice::automatic, NumberFormatChoice::commaPoint, NumberFormatChoice::pointComma,
    NumberFormatChoice::spaceComma, NumberFormatChoice::apostrophePoint};
// The automatic line, else the choice's sample ("1,234.56").
[[nodiscard]] QString numberFormatItemLabel(NumberFormatChoice choice);

// 31 December 2026, the day every automatic date line shows.
[[nodiscard]] QDate sampleDay();

// The brightness a choice shows: its own, or for the system mode that of the
// palette in place (a dark window).
[[nodiscard]] Brightness shownBrightness(ThemeMode mode, const QPalette& shown);

}  // namespace pv
