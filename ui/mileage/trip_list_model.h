// The trips list as a model and a view, so that thousands of detected drives
// cost no widget each: the model holds the rows (a trip and its vehicle's
// label), the delegate paints each row as a TripRow draws it and opens a
// real TripRow as the editor of the hovered or current row only, so its
// classification choice, buttons and swipe work as on any row. UI thread
// only.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <map>
#include <optional>
#include <vector>

#include "core/date_format.h"
#include "core/money.h"
#include "mileage/model/mileage_values.h"
#include "ui/mileage/trip_row.h"

namespace pv::mileage {

struct TripListEntry {
  Trip trip{};
  std::optional<QString> vehicleLabel{};
  friend bool operator==(const TripListEntry&, const TripListEntry&) = default;
};

class TripListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Resets only when the rows differ from those held.
  void setEntries(std::vector<TripListEntry> entries, const NumberMarks& marks, const LoftdeskDateFormat& format);
  [[nodiscard]] const TripListEntry& entryAt(int row) const { return entries_.at(static_cast<size_t>(row)); }
  [[nodiscard]] const NumberMarks& marks() const noexcept { return marks_; }
  [[nodiscard]] const LoftdeskDateFormat& format() const noexcept { return format_; }
  // The row of the trip of `uid`, or -1.
  [[nodiscard]] int rowOf(const QString& uid) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  // The row's title as its display and accessible text.
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<TripListEntry> entries_;
  NumberMarks marks_{};
  LoftdeskDateFormat format_{DateOrder::monthFirst};
};

class TripRowDelegate final : public QStyledItemDelegate {
 public:
  TripRowDelegate(const TripListModel& model, TripRowActions actions, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // From the lines the row holds, without building it.
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  const TripListModel& model_;
  TripRowActions actions_;
  mutable std::map<int, int> heights_;  // by the optional lines a row has
};

// The view: the row under the pointer, else the current row, has its
// TripRow open; no other row has a widget.
class TripListView final : public QListView {
 public:
  TripListView(TripListModel& model, TripRowActions actions, QWidget* parent = nullptr);

  // Opens the row of `uid` (scrolled to and made current); its TripRow, or
  // none when no trip has that uid.
  TripRow* openRow(const QString& uid);
  // The open TripRow, if any.
  [[nodiscard]] TripRow* openedRow() const;
  // Once the model was reset: the row of the same trip opens again.
  void reopen();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void openAt(const QModelIndex& index);

  TripListModel& model_;
  QPersistentModelIndex opened_;
  std::optional<QString> openedUid_;
};

}  // namespace pv::mileage
