#include "ui/lists/banks/bank_list_model.h"

#include <functional>
#include <memory>

#include "app/text/app_localizations.h"

namespace pv {

QStringList bankSubtitleLines(const Bank& bank) {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(nullptr);
  const auto joined = [](const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
      if (!part.isEmpty()) kept << part;
    }
    return kept.join(QStringLiteral(" \u00B7 "));
  };
  const auto detail = [](const std::optional<QString>& value, const std::function<QString(const QString&)>& words) {
    return value && !value->isEmpty() ? words(*value) : QString();
  };
  QStringList lines;
  lines << joined({bank.country, bank.phone, bank.website});
  lines << joined({detail(bank.bankNumber, [&](const QString& v) { return l10n->banksDetailBankNumber(v); }),
                   detail(bank.swiftCode, [&](const QString& v) { return l10n->banksDetailSwift(v); }),
                   detail(bank.transferCode, [&](const QString& v) { return l10n->banksDetailTransferCode(v); })});
  lines << bank.comment.value_or(QString());
  lines.removeAll(QString());
  return lines;
}


QVariant BankListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Bank& bank = rowAt(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return bank.name;
  if (role == kSubtitleRole) return bankSubtitleLines(bank).join(u'\n');
  return {};
}

}  // namespace pv
