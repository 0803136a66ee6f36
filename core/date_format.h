// The one shared formatter of dates in the user's order: the short, named,
// month-day and ISO forms and the strict reading of the short form. Pure
// values; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace pv {

enum class DateOrder { dayFirst, monthFirst, yearFirst };

// "DateOrder.dayFirst".
[[nodiscard]] QString toString(DateOrder order);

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

}  // namespace pv
