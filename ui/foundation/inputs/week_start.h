// The first day of the calendar week by region, and the localisation of a
// date picker that starts its weeks there while taking every other text and
// format from the locale it wraps. Values; UI thread for applying.
#pragma once

#include <QLocale>

#include <optional>

class QCalendarWidget;

namespace pv {

struct Locale;

// 0 for Sunday, 6 for Saturday, 5 for Friday, 1 for Monday; none when there
// is no region or it has no country. Retired codes count as their successors.
[[nodiscard]] std::optional<int> firstDayOfWeekIndexFor(const std::optional<Locale>& region);
// The region's first weekday, else the convention of `language`, as above.
[[nodiscard]] int firstDayOfWeekIndexOr(const std::optional<Locale>& region, const QLocale& language);

class WeekStartLocalizations {
 public:
  // `firstDayOfWeekIndex`: 0 = Sunday … 6 = Saturday.
  WeekStartLocalizations(QLocale delegate, int firstDayOfWeekIndex)
      : delegate_(std::move(delegate)), firstDayOfWeekIndex_(firstDayOfWeekIndex) {}

  [[nodiscard]] int firstDayOfWeekIndex() const noexcept { return firstDayOfWeekIndex_; }
  [[nodiscard]] Qt::DayOfWeek firstDayOfWeek() const noexcept;
  // Every label, name and format comes from here unchanged.
  [[nodiscard]] const QLocale& delegate() const noexcept { return delegate_; }

  // Gives the calendar the wrapped locale and this first weekday.
  void applyTo(QCalendarWidget& calendar) const;

 private:
  QLocale delegate_;
  int firstDayOfWeekIndex_;
};

}  // namespace pv
