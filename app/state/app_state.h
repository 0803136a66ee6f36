// The values of the application's state graph. The root is
// databaseProvider, the open document's database: every entity stream,
// document preference and the undo stack derive from it, so opening another
// document re-binds them all. Section and panel state, the navigation
// history and machine-wide preferences do not follow the document.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"

// Declarations only, so that a unit naming a value pulls in no more than it
// uses: include the value kinds' headers (stream_value.h, future_value.h)
// and the value types' headers where the values are watched.
namespace pv {

template <class T>
class AsyncValue;
template <class T>
class FutureProvider;
template <class T>
class StreamProvider;

class ActivePortfolio;
class AppDatabase;
class CatalogSource;
class Clock;
class ConsentController;
class CrashReporter;
class DateRange;
class DocumentSessionController;
class DuplicateCheckWarning;
class FiscalYearController;
class FutureBillsController;
class NavHistoryController;
class PlatformPreferences;
class Telemetry;
class UndoStack;
class WholeLedgerDisclosureSeen;
struct Account;
struct AccountGroup;
struct Bank;
struct BudgetLimitHistoryData;
struct Category;
struct CategoryBudget;
struct Currency;
struct Goal;
struct Portfolio;
struct Tag;
struct TelemetryEnvelope;

inline constexpr const char* kAppInstanceIdSetting = "app.instance_id";

extern const ControllerProvider<DocumentSessionController> documentManagerProvider;
// Null while no document is open; the same object for a session that only
// changed its name or flags, which rebuilds nothing.
extern const ComputedProvider<AppDatabase*> databaseProvider;

extern const StreamProvider<std::vector<Account>> accountsStreamProvider;
// The accounts of the active portfolio.
extern const StreamProvider<std::vector<Account>> scopedAccountsProvider;
extern const StreamProvider<std::vector<AccountGroup>> accountGroupsStreamProvider;
extern const StreamProvider<std::vector<Bank>> banksStreamProvider;
extern const StreamProvider<std::vector<Currency>> currenciesStreamProvider;
extern const StreamProvider<std::vector<Tag>> tagsStreamProvider;
extern const StreamProvider<std::vector<Portfolio>> portfoliosStreamProvider;
extern const StreamProvider<std::vector<Category>> categoriesStreamProvider;
// The goals of the active portfolio.
extern const StreamProvider<std::vector<Goal>> goalsStreamProvider;
// Dropped when nothing watches it.
extern const StreamProvider<std::vector<BudgetLimitHistoryData>> budgetLimitHistoryStreamProvider;
// The budgets of every category over a range, from the categories and the
// month records; the categories' error wins over the records'. Each member
// is dropped when nothing watches it.
extern const Family<DateRange, ComputedProvider<AsyncValue<std::vector<CategoryBudget>>>> categoryBudgetsProvider;

extern const ControllerProvider<ActivePortfolio> activePortfolioProvider;
extern const ControllerProvider<FiscalYearController> fiscalYearStartProvider;
extern const ControllerProvider<FutureBillsController> futureBillsMonthsProvider;
extern const ControllerProvider<DuplicateCheckWarning> duplicateCheckWarningProvider;
extern const ControllerProvider<WholeLedgerDisclosureSeen> wholeLedgerDisclosureSeenProvider;
// The clock the register's future bills count from: the system clock.
extern const ComputedProvider<std::shared_ptr<Clock>> registerClockProvider;
// The user's machine-wide preferences: QSettings.
extern const ComputedProvider<std::shared_ptr<PlatformPreferences>> platformPreferencesProvider;
// The capture target of shared expenses, by id; none unless overridden.
extern const ComputedProvider<std::optional<QString>> captureTargetProvider;
extern const ControllerProvider<UndoStack> undoProvider;
extern const ControllerProvider<NavHistoryController> navHistoryProvider;
// The index of the shown main section in the current list of destinations.
extern const SettableProvider<int> selectedSectionProvider;
extern const SettableProvider<bool> sidePanelVisibleProvider;

// The document's instance id, 32 lowercase hexadecimal digits, made and
// stored when missing or empty.
extern const FutureProvider<QString> appInstanceIdProvider;

// The folder of the application's bundled assets: "assets" beside the program.
extern const ComputedProvider<QString> assetsFolderProvider;
extern const ComputedProvider<std::shared_ptr<CatalogSource>> catalogSourceProvider;

// Telemetry. The process-wide consent and the crash-collection switch live
// in processStateProvider (process_state.h); the consent of the open
// document gates every report.
extern const ControllerProvider<ConsentController> consentProvider;
// The reporters of the crash-report services, in order: Sentry, then
// Crashlytics. None here; the shell supplies them (ui/shell/crash).
extern const ComputedProvider<std::vector<std::shared_ptr<CrashReporter>>> crashServiceReportersProvider;
// The services' reporters behind the consent gate, read at each report.
extern const ComputedProvider<std::shared_ptr<CrashReporter>> crashReporterProvider;
extern const ComputedProvider<TelemetryEnvelope> telemetryEnvelopeProvider;
extern const ComputedProvider<std::shared_ptr<Telemetry>> telemetryProvider;

class LiveCatalogue;
// The message catalogue for code outside the screens (live_catalogue.h).
extern const ControllerProvider<LiveCatalogue> liveCatalogueProvider;

}  // namespace pv
