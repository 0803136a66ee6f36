// The tags of the tags page in the stream's order (by name). UI thread only.
#pragma once

#include "database/tables/tags_table.h"
#include "ui/lists/id_rows_model.h"

namespace pv {

class TagListModel final : public IdRowsModel<Tag> {
 public:
  // The colour the dot shows, 0xAARRGGBB as a quint32.
  static constexpr int kColourRole = Qt::UserRole + 1;

  using IdRowsModel<Tag>::IdRowsModel;

  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace pv
