#include "ui/lists/tags/tag_list_model.h"

#include "database/schema/tag_color.h"

namespace pv {

QVariant TagListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Tag& tag = rowAt(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return tag.name;
  if (role == kColourRole) return QVariant::fromValue(tagDisplayColor(tag.color));
  return {};
}

}  // namespace pv
