// The payee tidy on the open document: plans from its tables, applies a
// plan in one transaction keeping an undo record in the document, undoes
// the last tidy from that record and reports it. Merged payees are made
// inactive, never deleted. Widget-free; the futures finish on the
// document's database worker thread.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "database/engine/state_error.h"
#include "ledger/payees/payee_tidy_plan.h"

namespace pv {

class AppDatabase;

struct PayeeTidyOutcome {
  qsizetype payeesBefore = 0;
  qsizetype payeesAfter = 0;
  qint64 transactionsChanged = 0;  // transaction rows written
  friend bool operator==(const PayeeTidyOutcome&, const PayeeTidyOutcome&) = default;
};

struct PayeeTidyLog {
  QDateTime at{};  // local time
  qint64 payeesBefore = 0;
  qint64 payeesAfter = 0;
  friend bool operator==(const PayeeTidyLog&, const PayeeTidyLog&) = default;
};

enum class PayeeTidyUndoProblem { nothingToUndo, payeeDeleted };

// "PayeeTidyUndoProblem." and the value's name.
[[nodiscard]] QString toString(PayeeTidyUndoProblem problem);

class PayeeTidyUndoError : public StateError {
 public:
  PayeeTidyUndoError(PayeeTidyUndoProblem problem, const QString& message);
  [[nodiscard]] PayeeTidyUndoProblem problem() const noexcept { return problem_; }
  [[nodiscard]] const QString& message() const noexcept { return message_; }

 private:
  PayeeTidyUndoProblem problem_;
  QString message_;
};

// What the tidy dialog and the import screen use of the tidy; fakes in tests.
class PayeeTidyService {
 public:
  virtual ~PayeeTidyService() = default;

  // Reads only; `approvedClusters` are the ticked suggestion keys.
  [[nodiscard]] virtual QFuture<PayeeTidyPlan> plan(std::set<QString> approvedClusters = {}) = 0;
  // `plan` made by plan() on this document. One transaction; a failure
  // leaves the document, the earlier undo record included, as it was.
  [[nodiscard]] virtual QFuture<PayeeTidyOutcome> apply(PayeeTidyPlan plan) = 0;
  // The transactions restored. Fails with PayeeTidyUndoError for no record
  // or a purged payee, with the decoding error for a malformed record;
  // either way nothing changes and the record stays.
  [[nodiscard]] virtual QFuture<qint64> undoLast() = 0;
  // None when there is no record or it cannot be read; never fails.
  [[nodiscard]] virtual QFuture<std::optional<PayeeTidyLog>> lastTidy() = 0;
  // The name of every payee row, inactive and deleted ones too, by id.
  [[nodiscard]] virtual QFuture<std::map<qint64, QString>> payeeNames() = 0;

  // The groups that change something by themselves: not unchanged, or more
  // than one member.
  [[nodiscard]] static std::vector<PayeeTidyGroup> renames(const PayeeTidyPlan& plan);
};

// The tidy on an open document.
class DocumentPayeeTidyService final : public PayeeTidyService {
 public:
  explicit DocumentPayeeTidyService(AppDatabase& db) : db_(db) {}

  [[nodiscard]] QFuture<PayeeTidyPlan> plan(std::set<QString> approvedClusters = {}) override;
  [[nodiscard]] QFuture<PayeeTidyOutcome> apply(PayeeTidyPlan plan) override;
  [[nodiscard]] QFuture<qint64> undoLast() override;
  [[nodiscard]] QFuture<std::optional<PayeeTidyLog>> lastTidy() override;
  [[nodiscard]] QFuture<std::map<qint64, QString>> payeeNames() override;

 private:
  AppDatabase& db_;
};

}  // namespace pv
