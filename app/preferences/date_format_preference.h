// The order every date is shown and typed in: a machine-wide choice in
// "date_format.json", automatic following the computer's region, and the one
// shared formatter of that order. The launch loader's future finishes on the
// thread pool.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "app/preferences/preference_file.h"
#include "app/preferences/system_region.h"
#include "core/date_format.h"

namespace pv {

enum class DateFormatChoice { automatic, dayMonthYear, monthDayYear, yearMonthDay };

inline constexpr const char* kDateFormatFile = "date_format.json";
inline constexpr const char* kDateFormatMember = "dateFormat";

// "auto", "dmy", "mdy", "ymd".
[[nodiscard]] QString storedCode(DateFormatChoice choice);
[[nodiscard]] std::optional<DateFormatChoice> decodeDateFormatChoice(const QString& code);
// "DateFormatChoice.dayMonthYear".
[[nodiscard]] QString toString(DateFormatChoice choice);

// Month first without a region; year first or day first by country.
[[nodiscard]] DateOrder dateOrderForRegion(const std::optional<Locale>& region);
[[nodiscard]] DateOrder dateOrderOf(DateFormatChoice choice, const std::optional<Locale>& region);

using DateFormatPreferenceStore = ChoiceFileStore<DateFormatChoice>;
using DateFormatController = ChoiceController<DateFormatChoice>;

[[nodiscard]] DateFormatPreferenceStore dateFormatPreferenceStore(const QString& folder,
                                                                  std::shared_ptr<AtomicFileWriter> writer);
// The stored choice, automatic when none; never fails.
[[nodiscard]] QFuture<DateFormatChoice> loadLaunchDateFormat(const DateFormatPreferenceStore& store);

extern const ComputedProvider<std::shared_ptr<const DateFormatPreferenceStore>> dateFormatPreferenceStoreProvider;
extern const ControllerProvider<DateFormatController> dateFormatControllerProvider;
[[nodiscard]] ControllerProvider<DateFormatController> seededDateFormatController(DateFormatChoice seed);
// The computer's region: the system locale, replaced at start-up by the
// system region.
extern const ComputedProvider<std::optional<Locale>> regionLocaleProvider;
[[nodiscard]] ComputedProvider<std::optional<Locale>> fixedRegionLocale(std::optional<Locale> region);
extern const ComputedProvider<DateOrder> dateOrderProvider;
extern const ComputedProvider<LoftdeskDateFormat> loftdeskDateFormatProvider;

}  // namespace pv
