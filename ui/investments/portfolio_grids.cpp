#include "ui/investments/portfolio_grids.h"

#include <algorithm>
#include <limits>

#include "core/date_format.h"
#include "core/enums.h"
#include "core/investment_calc.h"
#include "core/money.h"
#include "core/rational.h"
#include "database/tables/investment_transactions_table.h"
#include "investments/holdings_calc.h"
#include "investments/holdings_valuation.h"

namespace pv {
namespace {

constexpr int kMaxOwnPricePlaces = 4;

// part ÷ whole × 100 to two places, half away from zero; 0 for a zero whole.
QString percentText(const Decimal& part, const Decimal& whole) {
  if (whole.isZero()) return Decimal().toFixed(2);
  return ((part * Decimal(100)) / whole).rounded(2).toFixed(2);
}

InvestmentTransactionType typeOf(qint64 stored) {
  const bool fits = stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max();
  return fits ? fromCode<InvestmentTransactionType>(static_cast<int>(stored)) : InvestmentTransactionType::buy;
}

QString labelOf(InvestmentTransactionType type) {
  const std::string_view name = enumName(type);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

GridWriters GridWriters::readable(std::function<QString(const QDate&)> date, const NumberMarks& marks) {
  return GridWriters{
      std::move(date),
      [marks](const Decimal& value, int places) { return formatAmount(value, places, marks, QString()); },
      [marks](const QString& text) { return withDecimalMark(text, marks); },
  };
}

GridWriters GridWriters::plain() {
  return GridWriters{
      [](const QDate& day) { return LoftdeskDateFormat::iso(day); },
      [](const Decimal& value, int places) { return value.toFixed(std::max(places, 0)); },
      [](const QString& text) { return text; },
  };
}

int pricePlaces(const Decimal& price, int currencyPlaces) {
  return std::max(currencyPlaces, std::min(price.scale(), kMaxOwnPricePlaces));
}

ReportGrid holdingsGrid(std::span<const HoldingRow> rows, const QString& baseCode, int basePlaces,
                        const std::map<qint64, ConvertedHolding>& converted, const CurrencyCodeOf& codeOf,
                        const CurrencyPlacesOf& placesOf, const GridWriters& writers) {
  ReportGrid grid;
  grid.headers = {QStringLiteral("Symbol"),   QStringLiteral("Name"),  QStringLiteral("Last Price"),
                  QStringLiteral("Change"),   QStringLiteral("Quantity"), QStringLiteral("Total"),
                  QStringLiteral("Gain"),     QStringLiteral("Gain, %"), QStringLiteral("Currency")};
  grid.numeric = {false, false, true, true, true, true, true, true, false};

  std::vector<const HoldingRow*> ordered;
  for (const HoldingRow& row : rows) {
    if (row.hasTransactions) ordered.push_back(&row);
  }
  const bool anyTraded = !ordered.empty();
  for (const HoldingRow& row : rows) {
    if (!row.hasTransactions) ordered.push_back(&row);
  }

  for (const HoldingRow* row : ordered) {
    const int places = placesOf(row->currencyId);
    const auto priced = [&](const std::optional<Decimal>& value) {
      return value ? writers.amount(*value, pricePlaces(*value, places)) : QString();
    };
    grid.rows.push_back({row->symbol, row->name, priced(row->price), row->price ? priced(row->change) : QString(),
                         writers.number(row->shares.toString()), writers.amount(row->totalValue(), places),
                         writers.amount(row->gain(), places), writers.number(percentText(row->gain(), row->costBasis)),
                         codeOf(row->currencyId)});
  }

  if (anyTraded) {
    Decimal value;
    Decimal gain;
    Decimal dayChange;
    for (const HoldingRow& row : rows) {
      if (!row.hasTransactions) continue;
      const auto found = converted.find(row.investmentId);
      if (found == converted.end()) continue;
      value += found->second.value;
      gain += found->second.gain;
      dayChange += found->second.dayChange;
    }
    grid.totals = QStringList{QStringLiteral("Total"),
                              QString(),
                              QString(),
                              writers.amount(dayChange, basePlaces),
                              QString(),
                              writers.amount(value, basePlaces),
                              writers.amount(gain, basePlaces),
                              writers.number(percentText(gain, value - gain)),
                              baseCode};
  }
  return grid;
}

ReportGrid investmentTransactionsGrid(std::span<const InvestmentTransaction> trades,
                                      const std::map<qint64, QString>& accountNames,
                                      const std::function<int(const InvestmentTransaction&)>& placesOf,
                                      const std::map<qint64, QString>& symbols, const GridWriters& writers) {
  ReportGrid grid;
  grid.headers = {QStringLiteral("Date"),     QStringLiteral("Action"),   QStringLiteral("Symbol"),
                  QStringLiteral("Account"),  QStringLiteral("Dividend"), QStringLiteral("Price"),
                  QStringLiteral("Quantity"), QStringLiteral("Commission"), QStringLiteral("Total"),
                  QStringLiteral("Comment")};
  grid.numeric = {false, false, false, false, true, true, true, true, true, false};
  const auto nameIn = [](const std::map<qint64, QString>& names, qint64 id) {
    const auto found = names.find(id);
    return found == names.end() ? QStringLiteral("?") : found->second;
  };
  for (const InvestmentTransaction& trade : trades) {
    const int places = placesOf(trade);
    const InvestmentTransactionType type = typeOf(trade.type);
    const bool noShares = trade.count.isZero() && trade.price.isZero();
    const Decimal total = investmentCashEffect(trade.commission, trade.count, trade.dividend, trade.price, type).abs();
    grid.rows.push_back({writers.date(trade.date), labelOf(type), nameIn(symbols, trade.investmentId),
                         nameIn(accountNames, trade.accountId),
                         trade.dividend.isZero() ? QString() : writers.amount(trade.dividend, places),
                         noShares ? QString() : writers.amount(trade.price, pricePlaces(trade.price, places)),
                         noShares ? QString() : writers.number(trade.count.toString()),
                         writers.amount(trade.commission, places), writers.amount(total, places), trade.comment});
  }
  return grid;
}

}  // namespace pv
