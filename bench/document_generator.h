// Fills an open document with a realistic synthetic ledger for benchmarks:
// a portfolio, currencies, accounts, payees, categories, tags, transactions
// with split lines and tags, schedules with child lines, and investments with
// daily prices and a few trades. Every row goes through the typed tables
// inside transactions of a few thousand rows. The same shape and seed give
// the same ledger (uids aside, which come from the database's defaults).
#pragma once

#include <QDate>
#include <QtGlobal>

namespace pv {

class AppDatabase;

struct DocumentShape {
  int accounts = 12;
  int payees = 600;
  int categories = 80;
  int tags = 24;
  int transactions = 10'000;
  int splitEveryNth = 8;   // one transaction in n has 2 to 4 split lines
  int taggedEveryNth = 5;  // one in n carries 1 or 2 tags
  int schedules = 60;
  int investments = 50;
  int pricesPerInvestment = 365;  // consecutive days from firstDay
  int tradesPerInvestment = 12;
  QDate firstDay{2018, 1, 1};
  int days = 2'500;  // transactions spread over this many days
  quint32 seed = 20240331;
  int rowsPerTransaction = 5'000;
};

struct GeneratedDocument {
  qint64 transactions = 0;
  qint64 splits = 0;
  qint64 transactionTags = 0;
  qint64 schedules = 0;
  qint64 prices = 0;
};

// Writes `shape` into `db`, which should be empty. Throws what the writes
// throw; rows of committed batches stay.
GeneratedDocument generateDocument(AppDatabase& db, const DocumentShape& shape);

}  // namespace pv
