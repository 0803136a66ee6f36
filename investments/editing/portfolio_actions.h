// The writes of the portfolio page and the portfolio switcher without their
// widgets: an investment to the trash with its undo, a trade deleted with
// its cash entry, and a new portfolio. Each is one transaction; a delete
// answers done or refused in the words the page shows, nothing written then.
// Any thread; the futures finish on the database worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace pv {

class AppDatabase;
class AppLocalizations;

// Takes an action back on the document it ran on (the page holds that one).
struct PortfolioUndo {
  QString label;  // the undo entry's words
  std::function<QFuture<void>(AppDatabase&)> undo;
};

struct PortfolioActionDone {
  std::optional<PortfolioUndo> undo{};
};
struct PortfolioActionRefused {
  QString words;
  QString faultType;  // the failure's type, for the crash report's anomaly
};
using PortfolioActionResult = std::variant<PortfolioActionDone, PortfolioActionRefused>;

class PortfolioActions {
 public:
  // `words` is read on the worker too.
  PortfolioActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words);

  // To the trash, with an undo named by `symbol`; a failure refused in the
  // words of its fault.
  [[nodiscard]] QFuture<PortfolioActionResult> remove(qint64 investmentId, const QString& symbol) const;
  // The trade and its cash entry in the register, with no undo.
  [[nodiscard]] QFuture<PortfolioActionResult> removeTrade(qint64 tradeId) const;
  // The new portfolio's id, named by the trimmed text; none for a blank
  // name (nothing written) or a failed write.
  [[nodiscard]] QFuture<std::optional<qint64>> addPortfolio(const QString& name) const;

  // How remove and removeTrade refuse for `failure`; also the answer for a
  // future that failed because its task could not run.
  [[nodiscard]] static PortfolioActionRefused removeRefused(const std::exception_ptr& failure);
  [[nodiscard]] static PortfolioActionRefused tradeRefused(const std::exception_ptr& failure);

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
};

}  // namespace pv
