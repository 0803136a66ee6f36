#include "investments/editing/portfolio_actions.h"

#include <exception>
#include <utility>

#include "app/text/app_localizations.h"
#include "core/resilience.h"
#include "database/access/money/investments.h"
#include "database/database.h"
#include "database/edit_write.h"

namespace pv {
PortfolioActions::PortfolioActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words)
    : db_(db), words_(std::move(words)) {}

QFuture<PortfolioActionResult> PortfolioActions::remove(qint64 investmentId, const QString& symbol) const {
  AppDatabase* const db = &db_;
  return writeOrRefuse<PortfolioActionResult>(
      db_,
      [db, investmentId, label = words_->accountsMovedToTrash(symbol)](TransactionContext& tx) {
        deleteInvestment(*db, tx, investmentId);
        return PortfolioActionResult(
            PortfolioActionDone{.undo = PortfolioUndo{label, [investmentId](AppDatabase& on) {
                                                          return restoreInvestment(on, investmentId);
                                                        }}});
      },
      [](const std::exception_ptr& failure) { return PortfolioActionResult(removeRefused(failure)); });
}

QFuture<PortfolioActionResult> PortfolioActions::removeTrade(qint64 tradeId) const {
  AppDatabase* const db = &db_;
  return writeOrRefuse<PortfolioActionResult>(
      db_,
      [db, tradeId](TransactionContext& tx) {
        deleteInvestmentTransaction(*db, tx, tradeId);
        return PortfolioActionResult(PortfolioActionDone{});
      },
      [](const std::exception_ptr& failure) { return PortfolioActionResult(tradeRefused(failure)); });
}

QFuture<std::optional<qint64>> PortfolioActions::addPortfolio(const QString& name) const {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QtFuture::makeReadyFuture(std::optional<qint64>());
  AppDatabase* const db = &db_;
  return writeOrRefuse<std::optional<qint64>>(
      db_,
      [db, trimmed](TransactionContext& tx) { return std::optional<qint64>(pv::addPortfolio(*db, tx, trimmed)); },
      [](const std::exception_ptr&) { return std::optional<qint64>(); });
}

PortfolioActionRefused PortfolioActions::removeRefused(const std::exception_ptr& failure) {
  return {classifyFault(failure).message(), errorTypeName(failure)};
}

PortfolioActionRefused PortfolioActions::tradeRefused(const std::exception_ptr& failure) {
  return {QStringLiteral("Couldn't delete this transaction. Nothing was changed."), errorTypeName(failure)};
}

}  // namespace pv
