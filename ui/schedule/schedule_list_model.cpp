#include "ui/schedule/schedule_list_model.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>

namespace pv {

ScheduleListModel::ScheduleListModel(QObject* parent) : QAbstractListModel(parent) {}

int ScheduleListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ScheduleListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const ScheduleListItem& row = item(index.row());
  const ScheduleRowLook& look = row.look;
  switch (role) {
    case Qt::DisplayRole: return look.title;
    case Qt::AccessibleTextRole:
      return QStringList{look.title, look.details, look.amountText, look.nextDateText}.join(QStringLiteral(", "));
    case idRole: return row.schedule.id;
    case detailsRole: return look.details;
    case amountRole: return look.amountText;
    case amountToolTipRole: return look.amountToolTip;
    case nextDateRole: return look.nextDateText;
    case dueRole: return look.due;
    case onceRole: return look.once;
    case postingRole: return posting(row.schedule.id);
    case skippingRole: return skipping(row.schedule.id);
    default: return {};
  }
}

void ScheduleListModel::setItems(std::vector<ScheduleListItem> items) {
  const bool sameRows = std::equal(items.begin(), items.end(), items_.begin(), items_.end(),
                                   [](const ScheduleListItem& a, const ScheduleListItem& b) {
                                     return a.schedule.id == b.schedule.id;
                                   });
  if (sameRows) {
    // Only the rows that changed are drawn again.
    for (std::size_t row = 0; row < items.size(); ++row) {
      if (items[row] == items_[row]) continue;
      items_[row] = std::move(items[row]);
      const QModelIndex changed = index(static_cast<int>(row));
      emit dataChanged(changed, changed);
    }
    return;
  }
  beginResetModel();
  items_ = std::move(items);
  std::set<qint64> listed;
  for (const ScheduleListItem& row : items_) listed.insert(row.schedule.id);
  std::erase_if(posting_, [&](const auto& run) { return !listed.contains(run.first); });
  std::erase_if(skipping_, [&](const auto& run) { return !listed.contains(run.first); });
  endResetModel();
}

QModelIndex ScheduleListModel::indexOf(qint64 scheduleId) const {
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [scheduleId](const ScheduleListItem& row) { return row.schedule.id == scheduleId; });
  return found == items_.end() ? QModelIndex() : index(static_cast<int>(found - items_.begin()));
}

std::optional<int> ScheduleListModel::start(std::map<qint64, int>& runs, qint64 scheduleId) {
  if (runs.contains(scheduleId) || !indexOf(scheduleId).isValid()) return std::nullopt;
  const int token = nextToken_++;
  runs[scheduleId] = token;
  rowChanged(scheduleId);
  return token;
}

void ScheduleListModel::end(std::map<qint64, int>& runs, qint64 scheduleId, int token) {
  const auto found = runs.find(scheduleId);
  if (found == runs.end() || found->second != token) return;
  runs.erase(found);
  rowChanged(scheduleId);
}

std::optional<int> ScheduleListModel::startPosting(qint64 scheduleId) { return start(posting_, scheduleId); }
void ScheduleListModel::endPosting(qint64 scheduleId, int token) { end(posting_, scheduleId, token); }
std::optional<int> ScheduleListModel::startSkipping(qint64 scheduleId) { return start(skipping_, scheduleId); }
void ScheduleListModel::endSkipping(qint64 scheduleId, int token) { end(skipping_, scheduleId, token); }

std::vector<qint64> ScheduleListModel::postingIds() const {
  std::vector<qint64> ids;
  for (const auto& [id, token] : posting_) ids.push_back(id);
  return ids;
}

void ScheduleListModel::rowChanged(qint64 scheduleId) {
  if (const QModelIndex changed = indexOf(scheduleId); changed.isValid()) emit dataChanged(changed, changed);
}

}  // namespace pv
