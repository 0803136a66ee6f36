// What a schedule made from a register row starts with: the transaction's
// split lines as drafts and its tags. The future finishes on the worker.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <set>
#include <vector>

#include "database/values/transactions/split_draft.h"

namespace pv {

class AppDatabase;

struct RowScheduleSeed {
  std::vector<SplitDraft> splits{};
  std::set<qint64> tagIds{};
};

// Read in one transaction; fails with its fault.
[[nodiscard]] QFuture<RowScheduleSeed> scheduleSeedOfTransaction(AppDatabase& db, qint64 transactionId);

}  // namespace pv
