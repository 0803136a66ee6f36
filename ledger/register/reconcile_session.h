// Reconciling one account against a statement, without the dialog's
// widgets: the candidates among the account's register lines with their
// ticks, the statement's ending balance and day, the totals they give, and
// finish(), which reconciles the ticked sides and logs the statement in one
// transaction and answers with one result. Lives on one thread (the
// dialog's); finish's future says where it finishes.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "database/values/register/reconciliation_model.h"
#include "database/values/register/register_rows.h"

namespace pv {

class AppDatabase;

struct ReconcileFinished {};
// The totals are unknown or off: nothing was written.
struct ReconcileNotBalanced {};
// The write failed and was rolled back; the words say so.
struct ReconcileRefused {
  QString words;
};
using ReconcileResult = std::variant<ReconcileFinished, ReconcileNotBalanced, ReconcileRefused>;

class ReconcileSession {
 public:
  ReconcileSession(qint64 accountId, QDate statementDay);

  [[nodiscard]] qint64 accountId() const noexcept { return accountId_; }

  // The account's register lines and its reconciled total. A list other
  // than the one held makes the candidates anew and gives true; the first
  // one also ticks the cleared candidates, later ones keep the ticks.
  bool setLines(const RegisterRowList& rows, const Decimal& startingBalance);
  [[nodiscard]] const std::vector<RegisterRow>& candidates() const noexcept { return candidates_; }
  [[nodiscard]] const Decimal& startingBalance() const noexcept { return startingBalance_; }

  // None until the first lines; ticks of no candidate count for nothing.
  [[nodiscard]] const std::optional<TickedIds>& ticked() const noexcept { return ticked_; }
  // Each does nothing before the first lines.
  void tick(qint64 id, bool on);
  void tickAll();
  void tickNone();

  void setStatementBalance(std::optional<Decimal> balance) { statementBalance_ = std::move(balance); }
  [[nodiscard]] const std::optional<Decimal>& statementBalance() const noexcept { return statementBalance_; }
  void setStatementDay(QDate day) { statementDay_ = day; }
  [[nodiscard]] QDate statementDay() const noexcept { return statementDay_; }

  // None without a statement balance or before the first lines.
  [[nodiscard]] std::optional<ReconcileTotals> totals() const;

  // Marks the ticked candidates reconciled on the account's side and logs
  // the statement, in one transaction of `db`. Finishes at once when the
  // totals are not balanced or there is no document, else on the worker;
  // fails only when the document's worker cannot run it.
  [[nodiscard]] QFuture<ReconcileResult> finish(AppDatabase* db) const;

 private:
  qint64 accountId_;
  QDate statementDay_;
  RegisterRowList rows_;
  bool read_ = false;
  std::vector<RegisterRow> candidates_;
  Decimal startingBalance_;
  std::optional<TickedIds> ticked_;
  std::optional<Decimal> statementBalance_;
};

}  // namespace pv
