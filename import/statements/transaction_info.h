// One bank transaction as a statement file or a live feed tells it, before
// it meets the ledger, and the options that choose and steer a statement
// reader. Plain values; safe to share between threads.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "core/decimal.h"

namespace pv {

// One split line of a statement transaction.
struct SplitItemInfo {
  QString category;         // empty for a transfer line
  Decimal amount;           // signed as the source writes it
  QString memo;
  QString transferAccount;  // the account of a bracketed category, else empty

  friend bool operator==(const SplitItemInfo&, const SplitItemInfo&) = default;
};

// Built once and never changed: code that needs another field builds a copy.
// No text is ever null; an absent value is the empty text.
struct TransactionInfo {
  QDate date;               // the day posted; always a valid date
  QString payee;
  QString category;         // always empty when isTransfer
  QString checkNumber;
  QString memo;
  Decimal amount;           // positive: money into the account
  bool isTransfer = false;  // the source names another account, not a category
  QString transferAccount;  // empty unless isTransfer
  QString status;           // the cleared status as written ("C", "*", "R", ...)
  QString fitId;            // the bank's own id of the transaction
  QList<SplitItemInfo> splits;

  friend bool operator==(const TransactionInfo&, const TransactionInfo&) = default;
};

// The reader a statement file goes to; ofx covers OFX, QFX and OFC alike,
// unknown imports nothing.
enum class BankFeedFormat { qif, ofx, csv, unknown };

// The order of the parts of a statement date.
enum class QifDateFormat { monthDayYear, dayMonthYear, yearMonthDay };

enum class QifDecimalSeparator { period, comma };

// The reading options of the QIF and the CSV reader.
struct QifOptions {
  QifDateFormat dateFormat = QifDateFormat::monthDayYear;
  QifDecimalSeparator decimalSeparator = QifDecimalSeparator::period;

  friend bool operator==(const QifOptions&, const QifOptions&) = default;
};

// Told one text for each row or record a statement reader could not read and
// left out; the text names the row and what did not read (the QIF reader
// hands the record's number beside its text instead, see QifWarning).
// Callers show it after "Skipped: ". An empty function drops the warnings.
using StatementWarning = std::function<void(const QString& warning)>;

}  // namespace pv
