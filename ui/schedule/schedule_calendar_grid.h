// The schedule calendar's six-week grid: 42 day cells of equal size, each
// listing its entries' amounts or drawing dots, and the keys that move the
// selection. The grid selects nothing itself: it asks, and the calendar
// redraws it with the new selection. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QDate>
#include <QFrame>
#include <QLocale>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "schedule/state/schedule_occurrence_cache.h"
#include "ui/schedule/schedule_calendar_cells.h"

class QTimer;

namespace pv {

// A day's entries and the texts they are shown with, made once per draw.
struct CalendarDayEntries {
  std::vector<CalendarEntry> entries;
  std::vector<CalendarEntryTexts> texts;
};
using CalendarDays = std::map<QDate, CalendarDayEntries>;

// What one draw of the grid shows.
struct CalendarGridShown {
  std::vector<QDate> days;  // 42
  QDate month;              // first day of the displayed month
  QDate today;
  QDate selected;
  QDate firstMonth;
  QDate lastMonth;
  std::shared_ptr<const CalendarDays> entries;
  CalendarColours colours;
  QLocale locale;
};

// One day: a checkable button for accessibility, checked when selected,
// labelled with dayLabel; it paints its number and entries itself.
class ScheduleDayCell final : public QAbstractButton {
 public:
  explicit ScheduleDayCell(QWidget* parent = nullptr);

  void display(QDate day, bool inMonth, bool isToday, bool isSelected, const CalendarDayEntries* entries,
            const CalendarColours& colours, const QLocale& locale);

  [[nodiscard]] QDate day() const noexcept { return day_; }
  [[nodiscard]] bool inMonth() const noexcept { return inMonth_; }
  [[nodiscard]] bool isToday() const noexcept { return isToday_; }
  [[nodiscard]] const DayCellContent& content() const noexcept { return content_; }
  // The lines a wide cell lists: amounts, then "+n".
  [[nodiscard]] QStringList lines() const;
  // One line per entry (12 at most, then "+n"); empty without a tooltip.
  [[nodiscard]] QString tooltip() const;
  [[nodiscard]] std::vector<EntryLook> lineLooks() const;
  [[nodiscard]] double textScale() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

  // The cell's pointer press and double click (its day as drawn then).
  std::function<void(QDate)> onPressed;
  std::function<void(QDate)> onDoubleClicked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refit();
  void placeMarks();

  QDate day_;
  bool inMonth_ = true;
  bool isToday_ = false;
  bool isSelected_ = false;
  const CalendarDayEntries* entries_ = nullptr;
  CalendarColours colours_;
  DayCellContent content_;
  QWidget* ring_ = nullptr;
  std::array<QWidget*, 3> dots_{};
  QTimer* tooltipDelay_ = nullptr;
};

class ScheduleCalendarGrid final : public QFrame {
 public:
  explicit ScheduleCalendarGrid(QWidget* parent = nullptr);

  void display(const CalendarGridShown& shown);
  [[nodiscard]] const CalendarGridShown& shown() const noexcept { return shown_; }
  [[nodiscard]] ScheduleDayCell* cellFor(QDate day) const;
  // The accessibility region around the cells, labelled with the selection.
  [[nodiscard]] QWidget* selectionRegion() const noexcept { return region_; }

  // A day the grid asks to select (the calendar checks nothing more).
  std::function<void(QDate)> onSelect;
  // Enter, or a double click on a day in range: the day list takes the focus.
  std::function<void()> onToDayList;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void press(const ScheduleDayCell* cell, QDate day);
  void doubleClick(const ScheduleDayCell* cell, QDate day);
  void ask(QDate day);

  QWidget* region_ = nullptr;
  std::array<ScheduleDayCell*, 42> cells_{};
  CalendarGridShown shown_;
  // The day under the first click of a double click, and its cell.
  QDate pressedDay_;
  const ScheduleDayCell* pressedCell_ = nullptr;
};

}  // namespace pv
