#include "ui/foundation/lists/managed_entity_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/foundation/lists/changed_stretch.h"

namespace pv {

bool ManagedEntityModel::setRows(std::vector<EntityRow> rows) {
  // The same entity in the same place is one row: a rename or a new
  // subtitle changes it, an entity that came or went moves only the rows
  // between the unchanged head and tail.
  const ChangedStretch stretch =
      changedStretch(rows_, rows, [](const EntityRow& a, const EntityRow& b) { return a.entity.id == b.entity.id; });
  const int first = stretch.first;
  const int oldEnd = stretch.oldEnd;
  const int newEnd = stretch.newEnd;
  if (oldEnd > first) {
    beginRemoveRows(QModelIndex(), first, oldEnd - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + oldEnd);
    endRemoveRows();
  }
  if (newEnd > first) {
    beginInsertRows(QModelIndex(), first, newEnd - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin() + first),
                 std::make_move_iterator(rows.begin() + newEnd));
    endInsertRows();
  }

  // The kept rows: one change for each run of rows that look different.
  std::optional<int> changedFrom;
  bool reshaped = false;
  const auto tell = [this, &changedFrom](int end) {
    if (changedFrom) dataChanged(index(*changedFrom), index(end - 1));
    changedFrom.reset();
  };
  const auto compare = [&](int from, int end) {
    for (int row = from; row < end; ++row) {
      EntityRow& next = rows[static_cast<std::size_t>(row)];
      EntityRow& kept = rows_[static_cast<std::size_t>(row)];
      if (kept == next) {
        tell(row);
        continue;
      }
      reshaped = reshaped || kept.subtitle.has_value() != next.subtitle.has_value();
      kept = std::move(next);
      if (!changedFrom) changedFrom = row;
    }
    tell(end);
  };
  compare(0, first);
  compare(std::max(first, newEnd), static_cast<int>(rows_.size()));

  rowOfId_.clear();
  rowOfId_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) rowOfId_.emplace(rows_[i].entity.id, static_cast<int>(i));
  return reshaped;
}

std::optional<int> ManagedEntityModel::rowOf(qint64 id) const {
  const auto found = rowOfId_.find(id);
  if (found == rowOfId_.end()) return std::nullopt;
  return found->second;
}

int ManagedEntityModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ManagedEntityModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const EntityRow& row = at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.entity.name;
    case idRole:
      return row.entity.id;
    case subtitleRole:
      return row.subtitle ? QVariant(*row.subtitle) : QVariant();
    case selectedRole:
      return row.selected;
    case inactiveRole:
      return row.entity.inactive;
    case scopedRole:
      return row.entity.portfolioId.has_value();
    default:
      return {};
  }
}

Qt::ItemFlags ManagedEntityModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace pv
