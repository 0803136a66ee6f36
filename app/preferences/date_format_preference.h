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

namespace pv {

enum class DateFormatChoice { automatic, dayMonthYear, monthDayYear, yearMonthDay };
enum class DateOrder { dayFirst, monthFirst, yearFirst };

inline constexpr const char* kDateFormatFile = "date_format.json";
inline constexpr const char* kDateFormatMember = "dateFormat";

// "auto", "dmy", "mdy", "ymd".
[[nodiscard]] QString storedCode(DateFormatChoice choice);
[[nodiscard]] std::optional<DateFormatChoice> decodeDateFormatChoice(const QString& code);
// "DateFormatChoice.dayMonthYear", "DateOrder.dayFirst".
[[nodiscard]] QString toString(DateFormatChoice choice);
[[nodiscard]] QString toString(DateOrder order);

// Month first without a region; year first or day first by country.
[[nodiscard]] DateOrder dateOrderForRegion(const std::optional<Locale>& region);
[[nodiscard]] DateOrder dateOrderOf(DateFormatChoice choice, const std::optional<Locale>& region);

// Dates in one order. Month names are the English abbreviations whatever the
// language; years have at least four digits in the short and ISO forms.
class LoftdeskDateFormat {
 public:
  explicit LoftdeskDateFormat(DateOrder order = DateOrder::monthFirst) : order_(order) {}
  [[nodiscard]] DateOrder order() const noexcept { return order_; }

  // dd/MM/yyyy, MM/dd/yyyy or yyyy-MM-dd.
  [[nodiscard]] QString shortDate(const QDate& date) const;
  // 5 Mar 2024, Mar 5, 2024 or 2024 Mar 5.
  [[nodiscard]] QString named(const QDate& date) const;
  // dd/MM, MM/dd or MM-dd.
  [[nodiscard]] QString monthDay(const QDate& date) const;
  // yyyy-MM-dd.
  [[nodiscard]] static QString iso(const QDate& date);
  // The trimmed text read strictly in the short form of the order: none
  // for another form, a day that does not exist or a year below 1000.
  [[nodiscard]] std::optional<QDate> tryParse(const std::optional<QString>& text) const;

  // "LoftdeskDateFormat(DateOrder.dayFirst)".
  [[nodiscard]] QString toString() const;
  friend bool operator==(const LoftdeskDateFormat&, const LoftdeskDateFormat&) = default;

 private:
  DateOrder order_;
};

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
