// The rows of a managed entity list as an item model: one row per entity
// with what its delegate draws (subtitle, selection, the page's row
// actions). New rows replace the old ones by the stretch that changed, so a
// view over it keeps its scroll position and current row. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/foundation/lists/managed_entity.h"

namespace pv {

struct EntityRow {
  ManagedEntity entity;
  std::optional<QString> subtitle{};
  bool selected = false;
  std::vector<EntityRowAction> actions{};
  friend bool operator==(const EntityRow&, const EntityRow&) = default;
};

class ManagedEntityModel final : public QAbstractListModel {
 public:
  enum Role {
    idRole = Qt::UserRole + 1,  // qint64
    subtitleRole,               // QString; none without a subtitle
    selectedRole,               // bool
    inactiveRole,               // bool
    scopedRole,                 // bool: the entity belongs to one portfolio
  };

  using QAbstractListModel::QAbstractListModel;

  // The rows become `rows`: the common head and tail stay, the stretch
  // between them is removed and inserted, and rows that stayed but look
  // different are told as changed. True when a kept row gained or lost its
  // subtitle, which changes its height.
  bool setRows(std::vector<EntityRow> rows);

  [[nodiscard]] const std::vector<EntityRow>& rows() const noexcept { return rows_; }
  [[nodiscard]] const EntityRow& at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // The row of the entity `id`; none when it is not listed.
  [[nodiscard]] std::optional<int> rowOf(qint64 id) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<EntityRow> rows_;
  std::unordered_map<qint64, int> rowOfId_;
};

}  // namespace pv
