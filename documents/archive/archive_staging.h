// The archive writer's statements: the plan and the expected counts read
// from the source, and the pruning and verification of the staging copy.
// Worker thread only: each runs on the connection of the database it is
// given. Table names come from that database's schema registry; every list
// of ids goes out in chunks of at most 500. Failures throw (DatabaseError,
// ArchiveFailure from the verification).
#pragma once

#include <QtGlobal>

#include <set>
#include <vector>

#include "documents/archive/archive_writer.h"

namespace pv {

class AppDatabase;
class Connection;

// What the source holds up to the cut-off, taken in the copy's transaction.
struct ArchiveCounts {
  qint64 transactions = 0;  // trade cash entries included
  qint64 splitLines = 0;
  qint64 tagLinks = 0;
  qint64 attachments = 0;  // live ones
  qint64 investmentTransactions = 0;
};

// The staging document right after pruning.
struct PrunedArchive {
  ArchivedSet archived;
  qint64 splitLines = 0;
  qint64 tagLinks = 0;
  qint64 attachments = 0;
  qint64 investmentTransactions = 0;
  qint64 accounts = 0;
};

// Ids of the live transactions dated on or before `bound` (a stored day).
[[nodiscard]] std::vector<qint64> liveTransactionsUpTo(AppDatabase& db, Connection& connection, qint64 bound);
// The linked cash transactions of the live investment transactions.
[[nodiscard]] std::set<qint64> tradeCashEntries(AppDatabase& db, Connection& connection);
[[nodiscard]] ArchiveCounts expectedCounts(AppDatabase& db, Connection& connection, qint64 bound);

// Prunes the staging document down to the archive (foreign keys off for the
// pruning transaction, on again before VACUUM) and reads what remains.
[[nodiscard]] PrunedArchive pruneStaging(AppDatabase& db, Connection& connection, qint64 bound);

// Throws ArchiveFailure with the first fault: the integrity check, dangling
// references, then each count against what it must be.
void verifyStaging(AppDatabase& db, Connection& connection, const ArchiveCounts& expected, const PrunedArchive& pruned);

}  // namespace pv
