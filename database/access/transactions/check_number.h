// Check numbers of an account's transactions: whether a text is one, whether
// another transaction of the account already uses it, and the number to
// suggest next. Numbers are compared as digit strings, so one of any length
// reads and counts up exactly.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace pv {

class AppDatabase;
class TransactionContext;

// The trimmed text is one or more ASCII digits.
[[nodiscard]] bool isCheckNumber(const QString& text);

// Whether a live transaction of the account (not a transfer into it) other
// than `leaveOutId` has this number, both trimmed.
[[nodiscard]] bool isCheckNumberUsed(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                     std::optional<qint64> leaveOutId, const QString& number);
[[nodiscard]] QFuture<bool> isCheckNumberUsed(AppDatabase& db, qint64 accountId, std::optional<qint64> leaveOutId,
                                              QString number);

// True when the new number is a check number, differs from the previous one
// and is used elsewhere in the account.
[[nodiscard]] bool shouldAskDuplicateCheckNumber(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                                                 std::optional<qint64> leaveOutId, const QString& newNumber,
                                                 const QString& previousNumber);
[[nodiscard]] QFuture<bool> shouldAskDuplicateCheckNumber(AppDatabase& db, qint64 accountId,
                                                          std::optional<qint64> leaveOutId, QString newNumber,
                                                          QString previousNumber);

// One more than the largest all-digit number of the account's live
// transactions; empty when there is none or the largest is zero.
[[nodiscard]] QString nextNumberForAccount(AppDatabase& db, TransactionContext& tx, qint64 accountId);
[[nodiscard]] QFuture<QString> nextNumberForAccount(AppDatabase& db, qint64 accountId);

// The decimal digit string plus one ("0999" gives "1000"); leading zeros
// are dropped.
[[nodiscard]] QString digitsPlusOne(const QString& digits);

}  // namespace pv
