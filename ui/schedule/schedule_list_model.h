// The rows of the schedule list: each schedule with the texts its row
// shows, and the two flags a row keeps while its post or its skip runs.
// A new list of the same schedules in the same order changes the rows in
// place; any other list resets the model (a view keeps its current row by
// the schedule's id). The flags go with the row. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

#include "database/tables/scheduled_transactions_table.h"

namespace pv {

enum class ScheduleRowKind { withdrawal, deposit, transfer };

// What a row shows besides the schedule.
struct ScheduleRowLook {
  ScheduleRowKind kind = ScheduleRowKind::withdrawal;
  QString title;    // the payee, "—", or the transfer's words
  QString details;  // account · frequency [· payments left]
  std::optional<QString> payeeName;
  QString amountText;     // "—" when nothing could be worked out
  QString amountToolTip;  // "{amount} (from a formula)", else empty
  QString nextDateText;
  bool due = false;
  bool once = false;  // nothing to skip
  friend bool operator==(const ScheduleRowLook&, const ScheduleRowLook&) = default;
};

struct ScheduleListItem {
  ScheduledTransaction schedule;
  ScheduleRowLook look;
  friend bool operator==(const ScheduleListItem&, const ScheduleListItem&) = default;
};

class ScheduleListModel final : public QAbstractListModel {
 public:
  enum Role {
    idRole = Qt::UserRole + 1,  // qint64
    detailsRole,
    amountRole,
    amountToolTipRole,
    nextDateRole,
    dueRole,
    onceRole,
    postingRole,
    skippingRole,
  };

  explicit ScheduleListModel(QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // Qt::DisplayRole is the title; Qt::AccessibleTextRole the row read out.
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  // The list in its new order. Rows of schedules no longer listed go, with
  // their flags.
  void setItems(std::vector<ScheduleListItem> items);
  [[nodiscard]] const ScheduleListItem& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  [[nodiscard]] QModelIndex indexOf(qint64 scheduleId) const;

  // A run of the row's post (or skip): starting gives its token, ending
  // with that token clears the flag; an end whose row has gone or started
  // again since changes nothing. None from start while one runs already.
  [[nodiscard]] std::optional<int> startPosting(qint64 scheduleId);
  void endPosting(qint64 scheduleId, int token);
  [[nodiscard]] std::optional<int> startSkipping(qint64 scheduleId);
  void endSkipping(qint64 scheduleId, int token);
  [[nodiscard]] bool posting(qint64 scheduleId) const { return posting_.contains(scheduleId); }
  [[nodiscard]] bool skipping(qint64 scheduleId) const { return skipping_.contains(scheduleId); }
  [[nodiscard]] std::vector<qint64> postingIds() const;

 private:
  std::optional<int> start(std::map<qint64, int>& runs, qint64 scheduleId);
  void end(std::map<qint64, int>& runs, qint64 scheduleId, int token);
  void rowChanged(qint64 scheduleId);

  std::vector<ScheduleListItem> items_;
  std::map<qint64, int> posting_;   // schedule id to the token of its run
  std::map<qint64, int> skipping_;
  int nextToken_ = 1;
};

}  // namespace pv
