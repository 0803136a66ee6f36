// Removing the archived transactions from the open document, and what one
// archive run reports. A transaction leaves only when it is still exactly
// the version that was archived; trade cash entries and every later
// transaction stay. What the removed transactions contributed to an account
// moves into its initial balance, and the balance of every touched account
// at the end of the cut-off day and overall must come out unchanged, or the
// whole removal is rolled back. The removal's future finishes on the
// document's worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>

#include "core/error.h"
#include "documents/archive/archive_writer.h"
#include "documents/archive/ledger_balances.h"

namespace pv {

class AppDatabase;
class TransactionContext;

struct ArchiveRemoval {
  int removedCount = 0;
  friend bool operator==(const ArchiveRemoval&, const ArchiveRemoval&) = default;
};

// A removal would have changed an account's balance; its text is
// "ArchiveInvariantViolated(" + text + ")", naming the first such account.
class ArchiveInvariantViolated : public Error {
 public:
  explicit ArchiveInvariantViolated(const QString& text);
  [[nodiscard]] const QString& text() const noexcept { return text_; }

 private:
  QString text_;
};

// Why no removal happened, in this order.
enum class ArchiveStop {
  none,             // removed, or no removal was asked for
  noBackup,         // no usable backup of the document could be taken first
  documentChanged,  // the open document was closed or replaced meanwhile
  removalFailed,    // the removal failed and was rolled back
};

struct ArchiveOutcome {
  ArchiveWritten written;                // always present: the archive is in place
  std::optional<ArchiveRemoval> removal;  // only when transactions were removed
  ArchiveStop stop = ArchiveStop::none;
};

// Soft-deletes (stamped, in chunks of at most 500) the live transactions up
// to `cutOff` that `archived` holds with the same uid and edit stamp and
// that are not trade cash entries, and moves their amounts into the
// accounts' initial balances through the account update. Throws
// ArchiveInvariantViolated, or any database error; the caller's
// transaction then rolls everything back.
ArchiveRemoval removeArchived(AppDatabase& db, TransactionContext& tx, QDate cutOff, const ArchivedSet& archived,
                              const LedgerBalances& balances);
// The same in its own transaction; a failure has changed nothing. The
// database must outlive the future.
[[nodiscard]] QFuture<ArchiveRemoval> removeArchived(AppDatabase& db, QDate cutOff, ArchivedSet archived,
                                                     LedgerBalances balances);

}  // namespace pv
