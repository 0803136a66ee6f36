// A flat model of value rows known by their `id`: a new list is applied as a
// diff (rows that stay in order are kept, changed ones reported), so a view
// keeps its scroll position and its current row. UI thread only.
#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/lists/row_diff.h"

namespace pv {

template <class Row>
class IdRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  [[nodiscard]] const Row& rowAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  [[nodiscard]] const std::vector<Row>& rows() const noexcept { return rows_; }
  // Invalid when no row has the id.
  [[nodiscard]] QModelIndex indexOfId(qint64 id) const {
    const auto at = std::find_if(rows_.begin(), rows_.end(), [id](const Row& row) { return row.id == id; });
    return at == rows_.end() ? QModelIndex() : index(static_cast<int>(at - rows_.begin()));
  }

  void setRows(std::vector<Row> next) {
    std::vector<qint64> before;
    before.reserve(rows_.size());
    for (const Row& row : rows_) before.push_back(row.id);
    std::vector<qint64> after;
    after.reserve(next.size());
    for (const Row& row : next) after.push_back(row.id);
    const RowDiff diff = rowDiff(before, after);
    for (auto run = diff.removals.rbegin(); run != diff.removals.rend(); ++run) {
      beginRemoveRows(QModelIndex(), run->first, run->first + run->count - 1);
      const auto from = rows_.begin() + run->first;
      rows_.erase(from, from + run->count);
      endRemoveRows();
    }
    for (const RowRun& run : diff.insertions) {
      beginInsertRows(QModelIndex(), run.first, run.first + run.count - 1);
      const auto from = next.begin() + run.first;
      rows_.insert(rows_.begin() + run.first, from, from + run.count);
      endInsertRows();
    }
    int low = static_cast<int>(rows_.size());
    int high = -1;
    for (const auto& [to, unused] : diff.kept) {
      Row& shown = rows_[static_cast<std::size_t>(to)];
      Row& fresh = next[static_cast<std::size_t>(to)];
      if (shown == fresh) continue;
      shown = std::move(fresh);
      low = std::min(low, to);
      high = std::max(high, to);
    }
    if (high >= 0) emit dataChanged(index(low), index(high));
  }

 private:
  std::vector<Row> rows_;
};

}  // namespace pv
