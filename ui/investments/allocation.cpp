#include "ui/investments/allocation.h"

#include "core/enums.h"

namespace pv {

QString investmentTypeLabelIn(const AppLocalizations& /*catalogue*/, InvestmentType type) {
  using T = InvestmentType;
  switch (type) {
    case T::other: return QStringLiteral("Other");
    case T::stock: return QStringLiteral("Stock");
    case T::mutualFund: return QStringLiteral("Mutual Fund");
    case T::bond: return QStringLiteral("Bond");
    case T::indexFund: return QStringLiteral("Index");
    case T::commodity: return QStringLiteral("Commodity");
    case T::currency: return QStringLiteral("Currency");
    case T::realEstate: return QStringLiteral("Real Estate");
    case T::trust: return QStringLiteral("Trust");
    case T::options: return QStringLiteral("Options");
    case T::futures: return QStringLiteral("Futures");
    case T::internationalStock: return QStringLiteral("Intl. Stock");
    case T::internationalBond: return QStringLiteral("Intl. Bond");
  }
  return QStringLiteral("Other");
}

std::vector<AllocationSlice> allocationSlices(AllocationMode mode, std::span<const HoldingRow> rows,
                                              const std::map<qint64, QString>& accountNames,
                                              const AppLocalizations& catalogue, const AllocationValueOf& valueOf) {
  switch (mode) {
    case AllocationMode::byInvestment:
      return allocationByKey<QString>(
          rows, [](const HoldingRow& row) { return std::optional<QString>(row.symbol); },
          [](const std::optional<QString>& symbol) { return symbol.value_or(QString()); }, valueOf);
    case AllocationMode::byAccount:
      return allocationByKey<QString>(
          rows,
          [&accountNames](const HoldingRow& row) -> std::optional<QString> {
            if (!row.accountId || !accountNames.contains(*row.accountId)) return std::nullopt;
            return QString::number(*row.accountId);
          },
          [&accountNames](const std::optional<QString>& id) {
            return id ? accountNames.at(id->toLongLong()) : QStringLiteral("Unassigned");
          },
          valueOf);
    case AllocationMode::byType:
      return allocationByKey<QString>(
          rows, [](const HoldingRow& row) { return std::optional<QString>(QString::number(code(row.type))); },
          [&catalogue](const std::optional<QString>& stored) {
            return investmentTypeLabelIn(catalogue, fromCode<InvestmentType>(stored ? stored->toInt() : 0));
          },
          valueOf);
  }
  return {};
}

}  // namespace pv
