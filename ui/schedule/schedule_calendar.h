// The schedule page's month calendar: a bar to move between months, the
// weekday row, a six-week grid whose days show the amounts of the schedules'
// occurrences, and the selected day's list with its actions. The selected
// day belongs to the page: every move asks onSelectDay, and the page hands
// the new day back through setSelectedDay. UI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace pv {

class StateContainer;
class ScheduleAmountSource;
class ScheduleCalendarGrid;
class ScheduleDayList;
struct ScheduledTransaction;
struct CalendarDayEntries;
struct MoneyStyle;
using CalendarDays = std::map<QDate, CalendarDayEntries>;

class ScheduleCalendar final : public QWidget {
 public:
  ScheduleCalendar(StateContainer& state, std::function<void(QDate)> onSelectDay, QWidget* parent = nullptr);
  ~ScheduleCalendar() override;

  void setSchedules(std::vector<ScheduledTransaction> schedules);
  void setSelectedDay(QDate day);
  void setNames(std::map<qint64, QString> accountNames, std::map<qint64, QString> payeeNames);

  [[nodiscard]] QDate selectedDay() const noexcept { return selectedDay_; }
  [[nodiscard]] ScheduleCalendarGrid* grid() const noexcept { return grid_; }
  [[nodiscard]] ScheduleDayList* dayList() const noexcept { return dayList_; }
  // Whether the day list stands beside the grid (else below it).
  [[nodiscard]] bool dayListBeside() const noexcept { return beside_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class WeekdayRow;
  void redraw();
  void arrange();
  // The entries of the grid's days, worked out again only when what they
  // depend on changed.
  [[nodiscard]] std::shared_ptr<const CalendarDays> entriesFor(QDate first, QDate last, QDate today);
  void announce(const QString& text);

  StateContainer& state_;
  std::function<void(QDate)> onSelectDay_;
  std::vector<ScheduledTransaction> schedules_;
  QDate selectedDay_;
  std::map<qint64, QString> accountNames_;
  std::map<qint64, QString> payeeNames_;

  // What the last entries were made from.
  struct Made;
  std::unique_ptr<Made> made_;
  bool stale_ = true;
  bool live_ = false;  // set once the view is built and its values observed

  QString lastTitle_;
  QString lastSelectionLabel_;
  bool beside_ = false;

  QBoxLayout* body_ = nullptr;
  QWidget* column_ = nullptr;
  QFrame* divider_ = nullptr;
  QToolButton* previous_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* next_ = nullptr;
  QPushButton* today_ = nullptr;
  WeekdayRow* weekdays_ = nullptr;
  ScheduleCalendarGrid* grid_ = nullptr;
  ScheduleDayList* dayList_ = nullptr;
};

}  // namespace pv
