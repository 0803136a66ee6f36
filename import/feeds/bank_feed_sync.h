// The widget-free steps of a bank feed sync: which fetched accounts have no
// ledger account yet, the imports of the linked ones one after the other,
// the summary line and the words for a failure.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

#include "import/feeds/bank_feed_account_map.h"
#include "import/feeds/bank_feed_provider.h"

namespace pv {

class BankFeedImportService;

struct BankFeedSyncTotals {
  int added = 0;
  int duplicatesSkipped = 0;
  int markedImported = 0;

  friend bool operator==(const BankFeedSyncTotals&, const BankFeedSyncTotals&) = default;
};

// The accounts whose id the map lacks, in the order fetched.
[[nodiscard]] QList<BankFeedAccount> unlinkedFeedAccounts(const QList<BankFeedAccount>& accounts,
                                                          const BankFeedAccountMap& map);

// Imports the transactions of every linked account, in order, each in its
// own transaction: those before a failure stay imported and the future
// fails with that failure. `service` must outlive the run. Finishes on the
// application's thread.
[[nodiscard]] QFuture<BankFeedSyncTotals> importLinkedFeedAccounts(std::shared_ptr<BankFeedImportService> service,
                                                                   QList<BankFeedAccount> accounts,
                                                                   BankFeedAccountMap map);

// "3 new, 1 duplicate skipped." with ", N marked imported" when there were
// any, then " SimpleFIN reported: " and the bridge's errors.
[[nodiscard]] QString bankFeedSyncSummary(const BankFeedSyncTotals& totals, const QStringList& errors);

// The line the section shows: a format error's sentence, a Fault's message,
// else a fixed sentence.
[[nodiscard]] QString describeBankFeedError(const std::exception_ptr& error);

}  // namespace pv
