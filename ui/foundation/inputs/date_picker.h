// The date picker of every form: the calendar in the system region's week
// start, a typed date read and shown in the user's date order, and the rule
// that keeps a stored moment when its own day is picked again. UI thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>

#include <optional>

#include "ui/foundation/inputs/ordered_date_delegate.h"

class QCalendarWidget;
class QLineEdit;
class QPushButton;

namespace pv {

class StateContainer;

struct DatePickerParts {
  QDate first;
  QDate initial;
  QDate last;
  std::optional<QString> helpText = std::nullopt;  // the report period asks "From" and then "To"
};

class LoftdeskDatePicker final : public QDialog {
 public:
  // `firstDayOfWeekIndex`: none keeps the calendar's default for the language.
  LoftdeskDatePicker(const DatePickerParts& parts, OrderedDateDelegate delegate,
                     std::optional<int> firstDayOfWeekIndex, QWidget* parent = nullptr);

  // The day OK gives: the typed date when it reads in the order in force
  // and lies in range, none otherwise.
  [[nodiscard]] std::optional<QDate> chosen() const;
  [[nodiscard]] QCalendarWidget& calendar() const noexcept { return *calendar_; }
  [[nodiscard]] QLineEdit& input() const noexcept { return *input_; }

 private:
  void typed();

  DatePickerParts parts_;
  OrderedDateDelegate delegate_;
  QCalendarWidget* calendar_;
  QLineEdit* input_;
  QPushButton* ok_;
};

// Opens the picker modally over `context` in the date order and region in
// force; the picked day, or none when cancelled.
[[nodiscard]] std::optional<QDate> showLoftdeskDatePicker(QWidget* context, StateContainer& state,
                                                         const DatePickerParts& parts);

// The moment to store after a pick: `stored` itself when `picked` is its
// local calendar day (its time of day survives), else the picked day's
// local midnight.
[[nodiscard]] QDateTime pickedDay(const QDate& picked, const std::optional<QDateTime>& stored);

}  // namespace pv
