#include "ui/register/grid/register_grid_model.h"

#include <algorithm>
#include <unordered_set>

#include "ui/foundation/design/literal_text.h"
#include "ui/register/grid/register_cells.h"

namespace pv {

namespace {

constexpr double kMostChangeKept = 0.3;
constexpr int kFirstPatched = columnIndex(RegisterField::id);
constexpr int kLastPatched = kRegisterColumnCount - 1;  // every cell but "sel"

}  // namespace

RegisterGridModel::RegisterGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void RegisterGridModel::reset(RegisterLines rows, std::optional<MoneyStyle> money, LoftdeskDateFormat dates) {
  beginResetModel();
  rows_ = std::move(rows);
  money_ = std::move(money);
  dates_ = dates;
  shown_.clear();
  shown_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) shown_.push_back(&rows_[i]);
  rowByIdStale_ = true;
  netsStale_ = true;
  endResetModel();
}

std::optional<RegisterSyncReport> RegisterGridModel::syncTo(RegisterLines rows) {
  const RegisterLines& next = rows;
  const std::size_t oldCount = shown_.size();

  bool sameIds = next.size() == oldCount;
  for (std::size_t i = 0; sameIds && i < oldCount; ++i) sameIds = next[i].id == shown_[i]->id;
  RegisterSyncReport report;
  // The list being replaced stays alive until every row points into the new one.
  const RegisterLines keepAlive = rows_;
  if (sameIds) {
    const std::vector<const RegisterRow*> before = shown_;
    rows_ = std::move(rows);
    patchChanged(before);
    return report;
  }

  std::unordered_map<qint64, std::size_t> newPosition;
  newPosition.reserve(next.size());
  for (std::size_t j = 0; j < next.size(); ++j) newPosition.emplace(next[j].id, j);
  std::unordered_set<qint64> oldIds;
  oldIds.reserve(oldCount);
  for (const RegisterRow* row : shown_) oldIds.insert(row->id);
  for (std::size_t j = 0; j < next.size(); ++j) {
    if (!oldIds.contains(next[j].id)) report.added.push_back(next[j].id);
  }
  for (const RegisterRow* row : shown_) {
    if (!newPosition.contains(row->id)) report.removed.push_back(row->id);
  }
  if (!next.empty() && static_cast<double>(report.added.size() + report.removed.size()) /
                               static_cast<double>(next.size()) >
                           kMostChangeKept) {
    return std::nullopt;
  }

  // Removals, from the bottom up so that the rows above keep their numbers.
  for (int last = static_cast<int>(shown_.size()) - 1; last >= 0;) {
    if (newPosition.contains(shown_[static_cast<std::size_t>(last)]->id)) {
      --last;
      continue;
    }
    int first = last;
    while (first > 0 && !newPosition.contains(shown_[static_cast<std::size_t>(first - 1)]->id)) --first;
    beginRemoveRows({}, first, last);
    shown_.erase(shown_.begin() + first, shown_.begin() + last + 1);
    rowByIdStale_ = true;
    netsStale_ = true;
    endRemoveRows();
    last = first - 1;
  }

  // The kept rows in their new order: their positions in the new list rise.
  report.reordered = !std::is_sorted(shown_.begin(), shown_.end(), [&](const RegisterRow* a, const RegisterRow* b) {
    return newPosition.at(a->id) < newPosition.at(b->id);
  });
  if (report.reordered) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(shown_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return newPosition.at(shown_[static_cast<std::size_t>(a)]->id) <
             newPosition.at(shown_[static_cast<std::size_t>(b)]->id);
    });
    std::vector<int> rowNow(order.size());
    std::vector<const RegisterRow*> sorted(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      rowNow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
      sorted[i] = shown_[static_cast<std::size_t>(order[i])];
    }
    shown_ = std::move(sorted);
    rowByIdStale_ = true;
    netsStale_ = true;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
      to << index.sibling(rowNow[static_cast<std::size_t>(index.row())], index.column());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  // Insertions in ascending new positions: every row lands where it ends up.
  for (std::size_t j = 0; j < next.size();) {
    if (oldIds.contains(next[j].id)) {
      ++j;
      continue;
    }
    std::size_t end = j + 1;
    while (end < next.size() && !oldIds.contains(next[end].id)) ++end;
    beginInsertRows({}, static_cast<int>(j), static_cast<int>(end - 1));
    std::vector<const RegisterRow*> inserted;
    inserted.reserve(end - j);
    for (std::size_t k = j; k < end; ++k) inserted.push_back(&next[k]);
    shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(j), inserted.begin(), inserted.end());
    rowByIdStale_ = true;
    netsStale_ = true;
    endInsertRows();
    j = end;
  }

  const std::vector<const RegisterRow*> before = shown_;
  rows_ = std::move(rows);
  patchChanged(before);
  return report;
}

void RegisterGridModel::patchChanged(const std::vector<const RegisterRow*>& before) {
  const std::size_t count = rows_.size();
  for (std::size_t i = 0; i < count; ++i) shown_[i] = &rows_[i];
  rowByIdStale_ = true;
  netsStale_ = true;
  // Ranged over runs of changed rows; an inserted row already shows its line.
  int runStart = -1;
  for (std::size_t i = 0; i <= count; ++i) {
    const bool changed = i < count && before[i] != shown_[i] && !rowContentEquals(*before[i], *shown_[i]);
    if (changed && runStart < 0) runStart = static_cast<int>(i);
    if (!changed && runStart >= 0) {
      emitRowsChanged(runStart, static_cast<int>(i) - 1);
      runStart = -1;
    }
  }
}

void RegisterGridModel::emitRowsChanged(int first, int last) {
  const auto whole = [this](int from, int to) {
    emit dataChanged(index(from, kFirstPatched), index(to, kLastPatched), {Qt::DisplayRole, Qt::ToolTipRole});
  };
  const std::optional<int> edited = editing_ ? rowOfId(editing_->rowId) : std::nullopt;
  if (!edited || *edited < first || *edited > last) {
    whole(first, last);
    return;
  }
  // The editor's own cell keeps what the user typed: leave it out.
  if (*edited > first) whole(first, *edited - 1);
  const int column = columnIndex(editing_->field);
  if (column > kFirstPatched) emit dataChanged(index(*edited, kFirstPatched), index(*edited, column - 1));
  if (column < kLastPatched) emit dataChanged(index(*edited, column + 1), index(*edited, kLastPatched));
  if (*edited < last) whole(*edited + 1, last);
}

std::optional<int> RegisterGridModel::rowOfId(qint64 id) const {
  if (rowByIdStale_) {
    rowById_.clear();
    rowById_.reserve(shown_.size());
    for (std::size_t i = 0; i < shown_.size(); ++i) rowById_.emplace(shown_[i]->id, static_cast<int>(i));
    rowByIdStale_ = false;
  }
  const auto found = rowById_.find(id);
  if (found == rowById_.end()) return std::nullopt;
  return found->second;
}

Decimal RegisterGridModel::netOfRows(int first, int last) const {
  if (netsStale_) {
    // Sums before each row, so that a range of any length costs one subtraction.
    netsBefore_.clear();
    netsBefore_.reserve(shown_.size() + 1);
    Decimal running;
    netsBefore_.push_back(running);
    for (const RegisterRow* row : shown_) {
      running = running + row->net();
      netsBefore_.push_back(running);
    }
    netsStale_ = false;
  }
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(shown_.size()) - 1);
  if (first > last) return {};
  return netsBefore_[static_cast<std::size_t>(last) + 1] - netsBefore_[static_cast<std::size_t>(first)];
}

QString RegisterGridModel::cellText(int row, RegisterField field) const {
  return registerCellText(rowAt(row), field, RegisterCellFormat{&money_, &dates_});
}

int RegisterGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int RegisterGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRegisterColumnCount;
}

QVariant RegisterGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::optional<RegisterField> field = fieldAt(index.column());
  if (!field) return {};
  switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), *field);
    case Qt::TextAlignmentRole: return QVariant::fromValue(registerColumn(*field).alignment);
    case Qt::ToolTipRole:
      if (*field == RegisterField::category) {
        const RegisterRow& row = rowAt(index.row());
        if (row.splitTooltip && !row.splitTooltip->isEmpty()) return plainAutoText(*row.splitTooltip);
      }
      return {};
    default: return {};
  }
}

QVariant RegisterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  const std::optional<RegisterField> field = fieldAt(section);
  if (!field) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(registerColumn(*field).title);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(registerColumn(*field).alignment);
  return {};
}

Qt::ItemFlags RegisterGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace pv
