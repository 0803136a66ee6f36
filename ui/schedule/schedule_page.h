// The schedule section: the header (count, the list / calendar switch,
// export and print, the trash, add), the note while automatic posting
// waits for the first sync pull, and the body: the list of the active
// portfolio's schedules by next date, or the month calendar. UI thread only.
#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/state_fwd.h"
#include "ui/foundation/lists/list_export.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace pv {

class ListActions;
class ScheduleCalendar;
class ScheduleListView;
struct ReportGrid;
struct ScheduledTransaction;

enum class ScheduleView { list, calendar };

// The save panel of the schedule exports; the platform's unless replaced.
using ScheduleSavePanelMaker = std::function<SavePanel(QWidget* context)>;
extern const ComputedProvider<ScheduleSavePanelMaker> scheduleSavePanelProvider;

class SchedulePage final : public QWidget {
 public:
  explicit SchedulePage(StateContainer& state, QWidget* parent = nullptr);
  ~SchedulePage() override;

  [[nodiscard]] ScheduleView view() const noexcept { return view_; }
  void setView(ScheduleView view);
  [[nodiscard]] QDate selectedDay() const noexcept { return selectedDay_; }
  [[nodiscard]] ScheduleCalendar* calendar() const noexcept { return calendar_; }
  [[nodiscard]] ScheduleListView* list() const noexcept { return list_; }
  // The file table and the display table of the list as last drawn.
  [[nodiscard]] std::pair<ReportGrid, ReportGrid> grids() const;

  void exportSchedule(const QString& format);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();
  void redrawList(const std::vector<ScheduledTransaction>& schedules);
  void redrawNote();
  void followWindowWidth();
  void print(const std::vector<ScheduledTransaction>& schedules);
  void showTrash();
  void add();
  [[nodiscard]] std::pair<ReportGrid, ReportGrid> gridsOf(const std::vector<ScheduledTransaction>& schedules) const;

  StateContainer& state_;
  ScheduleView view_ = ScheduleView::list;
  QDate selectedDay_;
  std::vector<ScheduledTransaction> shown_;
  std::map<qint64, QString> accountNames_;
  std::map<qint64, QString> payeeNames_;
  std::function<void()> printAction_;
  bool live_ = false;
  QObject* watchedWindow_ = nullptr;

  QWidget* header_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* listView_ = nullptr;
  QPushButton* calendarView_ = nullptr;
  ListActions* listActions_ = nullptr;
  QPushButton* trash_ = nullptr;
  QPushButton* add_ = nullptr;
  QFrame* note_ = nullptr;
  QLabel* noteIcon_ = nullptr;
  QToolButton* noteCloud_ = nullptr;
  QFrame* divider_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* failed_ = nullptr;
  QWidget* empty_ = nullptr;
  ScheduleListView* list_ = nullptr;
  ScheduleCalendar* calendar_ = nullptr;
};

}  // namespace pv
