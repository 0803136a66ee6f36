#include "ledger/register/register_sort_state.h"

#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"

namespace pv {

const FutureProvider<RegisterSort> registerSavedSortProvider(
    QStringLiteral("registerSavedSortProvider"), [](Ref& ref) -> std::optional<QFuture<RegisterSort>> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return std::nullopt;
      // A failed read leaves the value failed, which counts as date ascending.
      return db->transaction<RegisterSort>([db](TransactionContext& tx) {
        return RegisterSort::fromJson(db->getSetting(tx, QString::fromLatin1(kRegisterSortSetting)));
      });
    });

RegisterSort RegisterSortController::build(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  if (db != builtFor_) {
    // Another document brings its own saved sort.
    builtFor_ = db;
    chosen_.reset();
  }
  const AsyncValue<RegisterSort>& saved = ref.watch(registerSavedSortProvider);
  if (chosen_) return *chosen_;
  return saved.hasData() ? saved.value() : RegisterSort{};
}

void RegisterSortController::set(const RegisterSort& sort) {
  chosen_ = sort;
  setState(sort);
  if (AppDatabase* const db = container().read(databaseProvider)) {
    (void)db->setSetting(QString::fromLatin1(kRegisterSortSetting), sort.toJson());
  }
}

const ControllerProvider<RegisterSortController> registerSortProvider(
    QStringLiteral("registerSortProvider"), [] { return std::make_unique<RegisterSortController>(); });

}  // namespace pv
