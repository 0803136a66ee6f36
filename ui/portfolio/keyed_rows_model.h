// A list model of rows named by a key (an investment's or a trade's id).
// A new list with the same keys in the same order changes the rows in
// place and tells only those that differ; any other list resets the model,
// and the views keep their current row by its key. `Row` has a `key()` and
// an equality. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace pv {

template <class Row>
class KeyedRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  void setRows(std::vector<Row> rows) {
    const bool sameKeys = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                     [](const Row& a, const Row& b) { return a.key() == b.key(); });
    if (!sameKeys) {
      beginResetModel();
      rows_ = std::move(rows);
      endResetModel();
      return;
    }
    for (std::size_t at = 0; at < rows.size(); ++at) {
      if (rows[at] == rows_[at]) continue;
      rows_[at] = std::move(rows[at]);
      const QModelIndex changed = index(static_cast<int>(at));
      emit dataChanged(changed, changed);
    }
  }

  [[nodiscard]] const Row& row(int at) const { return rows_.at(static_cast<std::size_t>(at)); }
  [[nodiscard]] const std::vector<Row>& rows() const noexcept { return rows_; }
  [[nodiscard]] QModelIndex indexOfKey(qint64 key) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(), [key](const Row& r) { return r.key() == key; });
    return found == rows_.end() ? QModelIndex() : index(static_cast<int>(found - rows_.begin()));
  }

 private:
  std::vector<Row> rows_;
};

}  // namespace pv
