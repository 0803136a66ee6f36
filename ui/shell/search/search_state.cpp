#include "ui/shell/search/search_state.h"

#include <QApplication>
#include <QWidget>

#include "app/preferences/number_format_preference.h"
#include "app/state/async_value.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "database/values/shared_rows.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_query_state.h"
#include "ledger/register/register_state.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/shell/layout/global_search_presenter.h"
#include "ui/shell/search/global_search_dialog.h"
#include "ui/shell/search/register_landing.h"

namespace pv {
namespace {

template <class T>
std::optional<T> loaded(const AsyncValue<T>& value) {
  return value.hasData() ? std::optional<T>(value.value()) : std::nullopt;
}

template <class T>
T loadedOrEmpty(const AsyncValue<T>& value) {
  return value.hasData() ? value.value() : T{};
}

// The register's state in the graph; a message shows on the active
// window's message area.
class StateLandingTarget final : public RegisterLandingTarget {
 public:
  explicit StateLandingTarget(StateContainer& container) : container_(container) {}

  [[nodiscard]] RegisterQuery registerQuery(qint64 accountId) const override {
    return container_.read(registerQueryProvider, accountId);
  }
  [[nodiscard]] bool hideReconciled(qint64 accountId) const override {
    return container_.read(hideReconciledProvider, accountId);
  }
  void selectAccount(qint64 accountId) override { container_.controller(selectedAccountIdProvider).set(accountId); }
  void turnOffHideReconciled(qint64 accountId) override {
    container_.controller(hideReconciledProvider, accountId).set(false);
  }
  void setRegisterQuery(qint64 accountId, const RegisterQuery& query) override {
    container_.controller(registerQueryProvider, accountId).set(query);
  }
  void showMessage(const QString& text) override {
    if (SnackBarHost* host = nearestSnackBarHost(QApplication::activeWindow())) {
      host->show(SnackBarContent{.message = text});
    }
  }

 private:
  StateContainer& container_;
};

class DialogPresenter final : public GlobalSearchPresenter {
 public:
  explicit DialogPresenter(StateContainer& container) : container_(container) {}

  void present(QWidget* window, std::function<void(int)> navigate) override {
    StateContainer& container = container_;
    SearchContext context;
    context.destinations = container.read(appDestinationIdsProvider);
    context.dateFormat = container.read(loftdeskDateFormatProvider);
    context.marks = container.read(numberMarksProvider);
    auto act = [&container, marks = context.marks](const SearchResult& result, const QString& query) {
      if (result.kind == SearchResultKind::report) {
        if (result.reportKind) container.set(selectedReportProvider, *result.reportKind);
      } else if (result.transaction) {
        const std::shared_ptr<RegisterLandingTarget> target = container.read(registerLandingTargetProvider);
        if (target)
          landOnTransaction(*target, *result.transaction, container.read(searchLedgerProvider), query, marks);
      }
    };
    auto* dialog = new GlobalSearchDialog(
        std::make_shared<SystemClock>(), SearchLedger{}, std::move(context), std::move(act), std::move(navigate),
        window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Told at once, then on every change of a watched list.
    container.observe(dialog, searchLedgerProvider,
                      [dialog](const SearchLedger& ledger) { dialog->setLedger(ledger); });
    dialog->placeOver(window);
    dialog->open();
  }

 private:
  StateContainer& container_;
};

}  // namespace

const ComputedProvider<SearchLedger> searchLedgerProvider(
    QStringLiteral("searchLedgerProvider"),
    [](Ref& ref) {
      SearchLedger ledger;
      const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
      ledger.allAccounts = loadedOrEmpty(accounts);
      ledger.allAccountsLoaded = accounts.hasData();
      ledger.scopedAccounts = loadedOrEmpty(ref.watch(scopedAccountsProvider));
      ledger.payees = loadedOrEmpty(ref.watch(payeesStreamProvider));
      ledger.categories = loadedOrEmpty(ref.watch(categoriesStreamProvider));
      ledger.investments = loadedOrEmpty(ref.watch(investmentsStreamProvider));
      ledger.transactions = loaded(ref.watch(allTransactionsStreamProvider));
      ledger.splits = loaded(ref.watch(splitsStreamProvider));
      ledger.tags = loaded(ref.watch(tagsStreamProvider));
      ledger.transactionTags = loaded(ref.watch(transactionTagsStreamProvider));
      ledger.currencies = loaded(ref.watch(currenciesStreamProvider));
      return ledger;
    },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<RegisterLandingTarget>> registerLandingTargetProvider(
    QStringLiteral("registerLandingTargetProvider"), [](Ref& ref) -> std::shared_ptr<RegisterLandingTarget> {
      return std::make_shared<StateLandingTarget>(ref.container());
    });

std::shared_ptr<GlobalSearchPresenter> makeGlobalSearchPresenter(StateContainer& container) {
  return std::make_shared<DialogPresenter>(container);
}

}  // namespace pv
