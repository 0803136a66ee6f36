// The schedule calendar's list of the selected day's occurrences, one row
// each with its amount, account and actions. A row runs its post, enter and
// skip actions one at a time. UI thread only.
#pragma once

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>

#include "ui/schedule/schedule_calendar_actions.h"
#include "ui/schedule/schedule_calendar_grid.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace pv {

class StateContainer;
struct MoneyStyle;

// Names and looks a row is drawn with.
struct DayListNames {
  const std::map<qint64, QString>* accountNames = nullptr;
  const std::map<qint64, QString>* payeeNames = nullptr;
};

class ScheduleDayRow final : public QWidget {
 public:
  ScheduleDayRow(StateContainer& state, QWidget* parent = nullptr);

  void display(const CalendarEntry& entry, const CalendarEntryTexts& texts, const DayListNames& names,
            const CalendarColours& colours);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // A 1-pixel divider above the row, for every row but the first.
  void setRuleAbove(bool rule);
  [[nodiscard]] qint64 scheduleId() const noexcept { return entry_.schedule.id; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Kind { postNow, enter, skip };
  void run(Kind kind);
  void edit();
  void remove();
  void refreshButtons();
  [[nodiscard]] std::optional<QString> payeeName() const;

  StateContainer& state_;
  bool shown_ = false;
  CalendarEntry entry_;
  CalendarEntryTexts texts_;
  std::optional<QString> payee_;
  QString accountName_;
  CalendarColours colours_;
  bool busy_ = false;
  bool ruleAbove_ = false;
  QLabel* title_ = nullptr;
  QLabel* amount_ = nullptr;
  QLabel* account_ = nullptr;
  QToolButton* post_ = nullptr;
  QToolButton* enter_ = nullptr;
  QToolButton* skip_ = nullptr;
  QToolButton* edit_ = nullptr;
  QToolButton* delete_ = nullptr;
};

class ScheduleDayList final : public QFrame {
 public:
  ScheduleDayList(StateContainer& state, QWidget* parent = nullptr);
  ~ScheduleDayList() override;

  // The selected day's heading (in the short date form) and its entries'
  // rows, reusing the rows of schedules still listed.
  void display(QDate day, const QString& heading, const CalendarDayEntries* entries, const DayListNames& names,
            const CalendarColours& colours);

  [[nodiscard]] ScheduleDayRow* rowFor(qint64 scheduleId) const;
  // The first control of the rows, for the tab order; the list itself when empty.
  [[nodiscard]] QWidget* firstControl() const;

  // Escape: the grid takes the focus back.
  std::function<void()> onBackToGrid;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] bool focusWithin() const;

  StateContainer& state_;
  QLabel* heading_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::map<qint64, QPointer<ScheduleDayRow>> byId_;
  QColor border_;
  QMetaObject::Connection focusWatch_;
};

}  // namespace pv
