#include "ui/lists/banks/bank_list_model.h"

#include "ui/lists/banks/banks_page.h"

namespace pv {

QVariant BankListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Bank& bank = rowAt(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return bank.name;
  if (role == kSubtitleRole) return bankSubtitleLines(bank).join(u'\n');
  return {};
}

}  // namespace pv
