#include "ledger/banks/bank_seed.h"

#include <QPromise>

#include <memory>
#include <vector>

#include "app/state/catalog_source.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/platform_values.h"
#include "core/future_watch.h"
#include "database/migration/seeding.h"

namespace pv {
namespace {

QFuture<bool> seedBanks(AppDatabase& db, CatalogSource& catalog) {
  std::vector<BankCatalogEntry> first;
  try {
    // The empty text gives the first banks by name.
    first = catalog.searchBanks(QString(), static_cast<int>(kBankSeedLimit));
  } catch (...) {
    return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> done = promise->future();
  whenFinished(ensureSeededBanks(db, first), [promise](QFuture<void> seeded) {
    try {
      rethrowIfFailed(seeded);
      promise->addResult(true);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return done;
}

}  // namespace

const FutureProvider<bool> bankSeedProvider(QStringLiteral("bankSeedProvider"),
                                            [](Ref& ref) -> std::optional<QFuture<bool>> {
                                              AppDatabase* const db = ref.watch(databaseProvider);
                                              const std::shared_ptr<CatalogSource> catalog =
                                                  ref.watch(catalogSourceProvider);
                                              if (db == nullptr || !catalog) return std::nullopt;
                                              return seedBanks(*db, *catalog);
                                            });

}  // namespace pv
