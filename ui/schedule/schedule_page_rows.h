// One row of the schedule list: the schedule's type, title, account and
// frequency, its amount on the next date and the label under it, and its
// actions. Rows at least 420 pixels wide show Skip, Edit and Delete as
// buttons; narrower ones gather them in one menu. A row runs one post and
// one skip at a time; both flags live as long as the row. UI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <optional>

#include "database/tables/scheduled_transactions_table.h"

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace pv {

class StateContainer;
struct MoneyStyle;
struct ScheduleWorkedOut;

inline constexpr int kScheduleRowWideWidth = 420;  // narrower rows show the menu

// What a row shows besides the schedule: the names ("?" for an unknown
// account), the amount worked out for the next date and today.
struct ScheduleRowLook {
  QString accountName;
  std::optional<QString> payeeName;
  QString transferAccountName;  // for a transfer
  QString amountText;           // "—" when nothing could be worked out
  bool fromFormula = false;
  QString nextDateText;
  bool due = false;
};

class ScheduleListRow final : public QWidget {
 public:
  ScheduleListRow(StateContainer& state, QWidget* parent = nullptr);

  void display(const ScheduledTransaction& schedule, const ScheduleRowLook& look);

  [[nodiscard]] qint64 scheduleId() const noexcept { return schedule_.id; }
  [[nodiscard]] bool posting() const noexcept { return posting_; }
  [[nodiscard]] bool skipping() const noexcept { return skipping_; }
  [[nodiscard]] bool wide() const noexcept { return wide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void postNow();
  void enter();
  void skip();
  void edit();
  void remove();
  void arrange();
  void refresh();

  StateContainer& state_;
  ScheduledTransaction schedule_;
  std::optional<QString> payee_;
  bool posting_ = false;
  bool skipping_ = false;
  bool wide_ = true;
  bool due_ = false;
  QLabel* avatar_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* details_ = nullptr;
  QLabel* amount_ = nullptr;
  QLabel* nextDate_ = nullptr;
  QToolButton* post_ = nullptr;
  QProgressBar* postingMark_ = nullptr;
  QToolButton* enter_ = nullptr;
  QToolButton* skip_ = nullptr;
  QToolButton* edit_ = nullptr;
  QToolButton* delete_ = nullptr;
  QToolButton* more_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace pv
