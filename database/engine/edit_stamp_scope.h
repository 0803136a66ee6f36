// What one outermost transaction remembers of the edit stamps it handed out,
// so that every table gets one stamp per transaction and rows stamped earlier
// in it do not push the stamp further. Lives as long as the transaction's
// body; never shared between transactions.
#pragma once

#include <QSet>
#include <QString>

#include <map>
#include <set>

namespace pv {

struct EditStampScope {
  // The stamp most recently handed out for each table, in Unix seconds.
  std::map<QString, qint64> stampByTable;
  // The uids of rows that stamps of this transaction were computed for.
  std::map<QString, QSet<QString>> stampedUids;
  // Tables stamped for every row in this transaction.
  std::set<QString> everyRowTables;
};

}  // namespace pv
