// The drain of the bank aggregator's inbox into the open ledger: per linked
// bank, its batches oldest first, each applied to the ledger accounts that
// the document's bank-feed links match to its bank accounts, then its
// withdrawals; a batch is deleted from the cloud once nothing of it is left
// to apply. Batches that do not open yet and transactions of accounts not
// matched yet wait for a later drain. One drain per user and document runs
// at a time: a call while one runs gets that one's report. UI thread; its
// futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "import/feeds/aggregator/plaid_import_service.h"
#include "import/feeds/aggregator/plaid_open_lease.h"

namespace pv {

class AppDatabase;
class PlaidInboxSource;

struct PlaidDrainReport {
  PlaidApplyReport applyReport{};
  int waitingForMatch = 0;  // transactions left because their bank account is not matched
  int unopenable = 0;       // batches that this device cannot open
  std::optional<QString> failure{};  // why the drain stopped early
  friend bool operator==(const PlaidDrainReport&, const PlaidDrainReport&) = default;
};

inline constexpr const char* kPlaidDrainNoKey = "no key";
inline constexpr const char* kPlaidDrainApplyFailed = "applying a batch: ";

class PlaidInboxDrain {
 public:
  PlaidInboxDrain(std::shared_ptr<AppDatabase> db, std::shared_ptr<const PlaidInboxSource> source,
                  PlaidOpenLeaseResolver openLease);

  // The expected failures end in the report's failure: "no key" when the
  // lease does not open, the inbox's message, "applying a batch: " and the
  // error. Others (a document without uid, a batch member of the wrong
  // type) fail the future. The lease is released on every way out.
  [[nodiscard]] QFuture<PlaidDrainReport> drain(const QString& userId);

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<const PlaidInboxSource> source_;
  PlaidOpenLeaseResolver openLease_;
};

// The one sentence the user is shown of a drain.
[[nodiscard]] QString plaidDrainSummary(const PlaidDrainReport& report);

// When feeds are offered and a uid is present, drains that user's inbox and
// gives its report; otherwise, and on any failure, none.
[[nodiscard]] QFuture<std::optional<PlaidDrainReport>> drainPlaidInboxOnOpen(
    bool offered, const std::function<std::shared_ptr<PlaidInboxDrain>()>& drainService,
    const std::optional<QString>& uid);

// Over the open document, plaidInboxSourceProvider and
// plaidOpenLeaseResolverProvider; none while no document is open.
extern const ComputedProvider<std::shared_ptr<PlaidInboxDrain>> plaidInboxDrainProvider;

}  // namespace pv
