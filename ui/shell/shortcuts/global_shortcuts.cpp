#include "ui/shell/shortcuts/global_shortcuts.h"

#include <QFutureWatcher>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "database/tables/accounts_table.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/lists/print_requests.h"
#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/entity_streams.h"
#include "app/state/shell_values.h"
#include "app/state/async_value.h"
#include "app/state/nav_history.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
#include "ui/shell/help/help_button.h"
#include "ui/shell/menu/menu_model.h"
#include "ui/shell/navigation/destinations.h"
#include "ui/shell/search/register_landing.h"
#include "ui/shell/search/search_state.h"
#include "ui/shell/shortcuts/shortcut_targets.h"

namespace pv {
namespace {

// The section on screen: an index past the list shows Home.
std::optional<AppDestination> currentSection(StateContainer& container) {
  const AppDestinations list = container.read(appDestinationsProvider);
  if (list.empty()) return std::nullopt;
  const int selected = container.read(selectedSectionProvider);
  const bool inRange = selected >= 0 && static_cast<std::size_t>(selected) < list.size();
  return list[inRange ? static_cast<std::size_t>(selected) : 0];
}

void raiseRequest(StateContainer& container, const SettableProvider<int>& counter) {
  container.set(counter, container.read(counter) + 1);
}

std::vector<Account> scopedAccounts(StateContainer& container) {
  const AsyncValue<std::vector<Account>> accounts = container.read(scopedAccountsProvider);
  return accounts.hasData() ? accounts.value() : std::vector<Account>{};
}

void showDestination(StateContainer& container, DestinationId id) { (void)goToDestination(container, id); }

void openHelpForSection(QWidget& context, StateContainer& container) {
  const std::optional<AppDestination> section = currentSection(container);
  if (!section) return;
  (void)openHelp(&context, container, section->helpTopic, destinationLabel(section->id));
}

void toggleSidePanel(StateContainer& container) {
  container.set(sidePanelVisibleProvider, !container.read(sidePanelVisibleProvider));
}

void findInRegister(StateContainer& container) {
  showDestination(container, DestinationId::register_);
  raiseRequest(container, registerFindRequestProvider);
}

void undo(QWidget& context, StateContainer& container) {
  QPointer<QWidget> alive(&context);
  (void)container.controller(undoProvider).undoLast([alive] {
    if (SnackBarHost* host = alive ? nearestSnackBarHost(alive) : nullptr) {
      host->show(SnackBarContent{.message = QString::fromUtf8(kNothingUndoneMessage)});
    }
  });
}

void reconcileAccount(QWidget& context, StateContainer& container, qint64 accountId) {
  showDestination(container, DestinationId::register_);
  if (const std::shared_ptr<RegisterShortcutTarget> target = container.read(registerShortcutTargetProvider)) {
    target->showReconcileDialog(&context, accountId);
  }
}

void reconcileSelectedAccount(QWidget& context, StateContainer& container) {
  std::vector<Account> accounts = scopedAccounts(container);
  if (accounts.empty()) return;
  const std::shared_ptr<RegisterShortcutTarget> target = container.read(registerShortcutTargetProvider);
  const std::optional<qint64> selected = target ? target->selectedAccountId() : std::nullopt;
  if (selected && std::any_of(accounts.begin(), accounts.end(),
                              [&](const Account& account) { return account.id == *selected; })) {
    reconcileAccount(context, container, *selected);
    return;
  }
  if (!target) {
    reconcileAccount(context, container, defaultRegisterAccountId(accounts, {}));
    return;
  }
  // The watcher goes with the shell, so a shell closed meanwhile hears nothing.
  auto* watcher = new QFutureWatcher<RegisterAccountHints>(&context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, &context,
                   [watcher, &context, &container, accounts = std::move(accounts)] {
                     RegisterAccountHints hints;
                     try {
                       if (!watcher->future().isCanceled() && watcher->future().resultCount() > 0) {
                         hints = watcher->result();
                       }
                     } catch (...) {
                       // Any failure leaves the hints empty.
                     }
                     watcher->deleteLater();
                     reconcileAccount(context, container, defaultRegisterAccountId(accounts, hints));
                   });
  watcher->setFuture(target->accountHints());
}

void showSavedToast(QWidget& context) {
  SnackBarHost* host = nearestSnackBarHost(&context);
  if (host == nullptr) return;
  hideCurrentSnackBarUnlessFailure(*host);
  host->show(SnackBarContent{.message = QString::fromUtf8(kSavedAutomaticallyMessage), .floating = true});
}

void printCurrentView(StateContainer& container) {
  const std::optional<AppDestination> section = currentSection(container);
  if (!section) return;
  switch (section->id) {
    case DestinationId::register_:
      raiseRequest(container, registerPrintRequestProvider);
      break;
    case DestinationId::reports:
      raiseRequest(container, reportsPrintRequestProvider);
      break;
    case DestinationId::accounts:
      raiseRequest(container, accountsPrintRequestProvider);
      break;
    case DestinationId::schedule:
      raiseRequest(container, schedulePrintRequestProvider);
      break;
    case DestinationId::portfolio:
      raiseRequest(container, portfolioPrintRequestProvider);
      break;
    default:
      break;
  }
}

void addReportToFavorites(StateContainer& container) {
  const std::optional<AppDestination> section = currentSection(container);
  if (section && section->id == DestinationId::reports) raiseRequest(container, reportsAddFavoriteRequestProvider);
}

void jumpToAccount(StateContainer& container, std::size_t index) {
  const std::vector<Account> accounts =
      accountsInDisplayOrder(scopedAccounts(container), container.read(accountSortByProvider));
  if (index >= accounts.size()) return;
  if (const std::shared_ptr<RegisterLandingTarget> target = container.read(registerLandingTargetProvider)) {
    target->selectAccount(accounts[index].id);
  }
  showDestination(container, DestinationId::register_);
}

}  // namespace

std::vector<GlobalShortcut> buildGlobalShortcuts(QWidget& context, StateContainer& container) {
  container.observe(&context, scopedAccountsProvider, [](const AsyncValue<std::vector<Account>>&) {});
  QWidget* const at = &context;
  StateContainer* const state = &container;
  auto section = [state](DestinationId id) { return [state, id] { showDestination(*state, id); }; };
  std::vector<GlobalShortcut> keys{
      {QKeyCombination(Qt::Key_F1), [at, state] { openHelpForSection(*at, *state); }},
      {QKeyCombination(Qt::Key_F2), section(DestinationId::accounts)},
      {QKeyCombination(Qt::Key_F3), section(DestinationId::banks)},
      {QKeyCombination(Qt::Key_F4), section(DestinationId::payees)},
      {QKeyCombination(Qt::Key_F5), section(DestinationId::categories)},
      {QKeyCombination(Qt::Key_F6), section(DestinationId::schedule)},
      {QKeyCombination(Qt::Key_F7), section(DestinationId::reports)},
      {QKeyCombination(Qt::Key_F8), section(DestinationId::portfolio)},
      {QKeyCombination(Qt::AltModifier, Qt::Key_Home), section(DestinationId::home)},
      {QKeyCombination(Qt::AltModifier, Qt::Key_Left), [state] { state->controller(navHistoryProvider).back(); }},
      {QKeyCombination(Qt::AltModifier, Qt::Key_Right),
       [state] { state->controller(navHistoryProvider).forward(); }},
      {QKeyCombination(Qt::AltModifier, Qt::Key_H), [state] { toggleSidePanel(*state); }},
      {primaryShortcut(Qt::Key_F), [state] { findInRegister(*state); }},
      {primaryShortcut(Qt::Key_Z), [at, state] { undo(*at, *state); }},
      {primaryShortcut(Qt::Key_B), [at, state] { reconcileSelectedAccount(*at, *state); }},
      {primaryShortcut(Qt::Key_S), [at] { showSavedToast(*at); }},
      {primaryShortcut(Qt::Key_P), [state] { printCurrentView(*state); }},
      {primaryShortcut(Qt::Key_P, true), [state] { printCurrentView(*state); }},
      {primaryShortcut(Qt::Key_D), [state] { addReportToFavorites(*state); }},
  };
  // primary+1 to primary+9 are the first nine accounts, primary+0 the tenth.
  for (int digit = 1; digit <= 10; ++digit) {
    const Qt::Key key = digit == 10 ? Qt::Key_0 : static_cast<Qt::Key>(Qt::Key_0 + digit);
    const auto index = static_cast<std::size_t>(digit - 1);
    keys.push_back({primaryShortcut(key), [state, index] { jumpToAccount(*state, index); }});
  }
  return keys;
}

void installShortcuts(QWidget& owner, const std::vector<GlobalShortcut>& keyMap) {
  for (const GlobalShortcut& entry : keyMap) {
    auto* shortcut = new QShortcut(QKeySequence(entry.keys), &owner);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(true);
    QObject::connect(shortcut, &QShortcut::activated, &owner, entry.action);
  }
}

}  // namespace pv
