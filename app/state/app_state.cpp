#include "app/state/app_state.h"

#include <QCoreApplication>
#include <QDir>

#include "core/budget_engine.h"
#include "core/clock.h"
#include "core/period.h"
#include "core/uid.h"
#include "database/access/accounts/account_groups.h"
#include "database/access/accounts/accounts.h"
#include "database/access/accounts/banks.h"
#include "database/access/money/budgets_and_goals.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/investments.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/lists/tags.h"
#include "database/database.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/goals_table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/tags_table.h"
#include "app/state/async_value.h"
#include "app/state/catalog_source.h"
#include "app/preferences/document_preferences.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/nav_history.h"
#include "app/state/session_state.h"
#include "app/state/stream_value.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_consent.h"
#include "app/state/undo_stack.h"

namespace pv {
namespace {

AsyncValue<std::vector<CategoryBudget>> budgetsOver(Ref& ref, const DateRange& range) {
  using Result = AsyncValue<std::vector<CategoryBudget>>;
  const AsyncValue<std::vector<Category>>& categories = ref.watch(categoriesStreamProvider);
  const AsyncValue<std::vector<BudgetLimitHistoryData>>& history = ref.watch(budgetLimitHistoryStreamProvider);
  if (const AsyncError* error = categories.errorOrNull()) return Result::failure(error->error, error->stackTrace);
  if (const AsyncError* error = history.errorOrNull()) return Result::failure(error->error, error->stackTrace);
  if (!categories.hasData() || !history.hasData()) return Result::loading();
  std::vector<BudgetCategory> budgeted;
  for (const Category& category : categories.value()) {
    const std::optional<int> period =
        category.budgetPeriod ? std::optional<int>(static_cast<int>(*category.budgetPeriod)) : std::nullopt;
    budgeted.push_back({category.id, category.name, category.budgetLimit, budgetPeriodOf(period)});
  }
  std::vector<BudgetMonthRecord> records;
  for (const BudgetLimitHistoryData& row : history.value()) {
    records.push_back({row.categoryId, row.month, row.limit});
  }
  return Result::data(categoryBudgets(budgeted, range, records));
}

}  // namespace

const ControllerProvider<DocumentSessionController> documentManagerProvider(
    QStringLiteral("documentManagerProvider"), [] { return std::make_unique<DocumentSessionController>(); });

const ComputedProvider<AppDatabase*> databaseProvider(QStringLiteral("databaseProvider"), [](Ref& ref) {
  return ref.watch(documentManagerProvider).database.get();
});

const StreamProvider<std::vector<Account>> accountsStreamProvider =
    documentStream("accountsStreamProvider", &watchAccounts);
const StreamProvider<std::vector<AccountGroup>> accountGroupsStreamProvider =
    documentStream("accountGroupsStreamProvider", &watchAccountGroups);
const StreamProvider<std::vector<Bank>> banksStreamProvider = documentStream("banksStreamProvider", &watchBanks);
const StreamProvider<std::vector<Currency>> currenciesStreamProvider =
    documentStream("currenciesStreamProvider", &watchCurrencies);
const StreamProvider<std::vector<Tag>> tagsStreamProvider = documentStream("tagsStreamProvider", &watchTags);
const StreamProvider<std::vector<Portfolio>> portfoliosStreamProvider =
    documentStream("portfoliosStreamProvider", &watchPortfolios);
const StreamProvider<std::vector<Category>> categoriesStreamProvider =
    documentStream("categoriesStreamProvider", &watchCategories);
const StreamProvider<std::vector<BudgetLimitHistoryData>> budgetLimitHistoryStreamProvider =
    documentStream("budgetLimitHistoryStreamProvider", &watchBudgetLimitHistory, Lifetime::whileWatched);

namespace {

// A stream of the active portfolio's rows.
template <class T>
StreamProvider<T> portfolioStream(const char* name, Watch<T> (*watch)(AppDatabase&, qint64)) {
  return documentStream<T>(QString::fromLatin1(name), [watch](Ref& ref, AppDatabase& db) {
    return watch(db, ref.watch(activePortfolioProvider));
  });
}

}  // namespace

const StreamProvider<std::vector<Account>> scopedAccountsProvider =
    portfolioStream("scopedAccountsProvider", &watchAccountsInPortfolio);
const StreamProvider<std::vector<Goal>> goalsStreamProvider = portfolioStream("goalsStreamProvider", &watchGoals);

const Family<DateRange, ComputedProvider<AsyncValue<std::vector<CategoryBudget>>>> categoryBudgetsProvider(
    QStringLiteral("categoryBudgetsProvider"),
    [](const DateRange& range) {
      return range.start().toString(Qt::ISODate) + u'/' + range.end().toString(Qt::ISODate);
    },
    [](const DateRange& range) {
      return ComputedProvider<AsyncValue<std::vector<CategoryBudget>>>(
          QStringLiteral("categoryBudgetsProvider"), [range](Ref& ref) { return budgetsOver(ref, range); },
          Lifetime::whileWatched);
    });

const ControllerProvider<ActivePortfolio> activePortfolioProvider(
    QStringLiteral("activePortfolioProvider"), [] { return std::make_unique<ActivePortfolio>(); });
const ControllerProvider<FiscalYearController> fiscalYearStartProvider(
    QStringLiteral("fiscalYearStartProvider"), [] { return std::make_unique<FiscalYearController>(); });
const ControllerProvider<FutureBillsController> futureBillsMonthsProvider(
    QStringLiteral("futureBillsMonthsProvider"), [] { return std::make_unique<FutureBillsController>(); });
const ControllerProvider<DuplicateCheckWarning> duplicateCheckWarningProvider(
    QStringLiteral("duplicateCheckWarningProvider"), [] { return std::make_unique<DuplicateCheckWarning>(); });
const ControllerProvider<WholeLedgerDisclosureSeen> wholeLedgerDisclosureSeenProvider(
    QStringLiteral("wholeLedgerDisclosureSeenProvider"), [] { return std::make_unique<WholeLedgerDisclosureSeen>(); });
const ComputedProvider<std::shared_ptr<Clock>> registerClockProvider(
    QStringLiteral("registerClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });
const ComputedProvider<std::shared_ptr<PlatformPreferences>> platformPreferencesProvider(
    QStringLiteral("platformPreferencesProvider"),
    [](Ref&) -> std::shared_ptr<PlatformPreferences> { return std::make_shared<QSettingsPreferences>(); });
const ComputedProvider<std::optional<QString>> captureTargetProvider(
    QStringLiteral("captureTargetProvider"), [](Ref&) { return std::optional<QString>(); });

const ControllerProvider<UndoStack> undoProvider(QStringLiteral("undoProvider"),
                                                 [] { return std::make_unique<UndoStack>(); });
const ControllerProvider<NavHistoryController> navHistoryProvider(
    QStringLiteral("navHistoryProvider"), [] { return std::make_unique<NavHistoryController>(); });
const SettableProvider<int> selectedSectionProvider(QStringLiteral("selectedSectionProvider"), 0);
const SettableProvider<bool> sidePanelVisibleProvider(QStringLiteral("sidePanelVisibleProvider"), true);

const FutureProvider<QString> appInstanceIdProvider(
    QStringLiteral("appInstanceIdProvider"), [](Ref& ref) -> std::optional<QFuture<QString>> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return std::nullopt;
      return db->transaction<QString>([db](TransactionContext& tx) {
        const QString key = QString::fromLatin1(kAppInstanceIdSetting);
        if (std::optional<QString> stored = db->getSetting(tx, key); stored && !stored->isEmpty()) return *stored;
        const QString made = newUid();
        db->setSetting(tx, key, made);
        return made;
      });
    });

const ComputedProvider<QString> assetsFolderProvider(QStringLiteral("assetsFolderProvider"), [](Ref&) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
});

const ComputedProvider<std::shared_ptr<CatalogSource>> catalogSourceProvider(
    QStringLiteral("catalogSourceProvider"), [](Ref& ref) -> std::shared_ptr<CatalogSource> {
      return std::make_shared<BundledCatalogSource>(ref.watch(assetsFolderProvider));
    });

const ControllerProvider<ConsentController> consentProvider(QStringLiteral("consentProvider"),
                                                            [] { return std::make_unique<ConsentController>(); });

const ComputedProvider<std::vector<std::shared_ptr<CrashReporter>>> crashServiceReportersProvider(
    QStringLiteral("crashServiceReportersProvider"), [](Ref&) { return std::vector<std::shared_ptr<CrashReporter>>(); });

const ComputedProvider<std::shared_ptr<CrashReporter>> crashReporterProvider(
    QStringLiteral("crashReporterProvider"), [](Ref& ref) -> std::shared_ptr<CrashReporter> {
      StateContainer& container = ref.container();
      // A reporter kept past its container, as by a late continuation,
      // reports nothing rather than read a container that is gone.
      return std::make_shared<ConsentGatedCrashReporter>(
          std::make_shared<MultiCrashReporter>(ref.watch(crashServiceReportersProvider)),
          [&container, alive = container.lifetime()] {
            return alive.expired() ? ConsentState{} : container.read(consentProvider);
          });
    });

const ComputedProvider<TelemetryEnvelope> telemetryEnvelopeProvider(
    QStringLiteral("telemetryEnvelopeProvider"), [](Ref& ref) {
      const ConsentState& consent = ref.watch(consentProvider);
      const AsyncValue<AuthSession>& session = ref.watch(authSessionProvider);
      (void)ref.watch(appInstanceIdProvider);  // a new document's id recomputes it
      const AuthSession* signedIn = session.dataOrNull();
      if (!consent.isGranted(TelemetryPurpose::analytics) || signedIn == nullptr) return TelemetryEnvelope{};
      return TelemetryEnvelope{signedIn->uid};
    });

const ComputedProvider<std::shared_ptr<Telemetry>> telemetryProvider(
    QStringLiteral("telemetryProvider"), [](Ref& ref) {
      StateContainer& container = ref.container();
      return std::make_shared<Telemetry>(
          std::make_shared<NoOpSink>(), [&container] { return container.read(consentProvider); },
          [&container] { return container.read(telemetryEnvelopeProvider); });
    });

}  // namespace pv
