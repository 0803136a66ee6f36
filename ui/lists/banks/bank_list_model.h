// The banks of the banks page in the stream's order (by name). UI thread
// only.
#pragma once

#include <QStringList>

#include "database/tables/banks_table.h"
#include "ui/lists/id_rows_model.h"

namespace pv {

class BankListModel final : public IdRowsModel<Bank> {
 public:
  // The subtitle's lines joined by line feeds, empty when none has content.
  static constexpr int kSubtitleRole = Qt::UserRole + 1;

  using IdRowsModel<Bank>::IdRowsModel;

  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// "Spain · +34 91 000 · bank.example" and the codes line, and the comment:
// the subtitle lines of a bank row, only those with content.
[[nodiscard]] QStringList bankSubtitleLines(const Bank& bank);

}  // namespace pv
