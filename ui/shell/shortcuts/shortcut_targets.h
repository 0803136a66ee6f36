// What the global shortcuts need of the register and the accounts list: the
// register's chosen account, its opening hints (ledger/register/register_state.h)
// and reconcile dialog, and the order the accounts list shows. Selecting the
// register's account goes through the search's landing target
// (ui/shell/search/register_landing.h).
// UI thread only; the hints' future may finish on any thread and is watched.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_view_prefs.h"  // accountSortByProvider, accountsInDisplayOrder
#include "ledger/register/register_state.h"

class QWidget;

namespace pv {

class RegisterShortcutTarget {
 public:
  virtual ~RegisterShortcutTarget() = default;
  // The account the register shows by the user's choice, or none.
  [[nodiscard]] virtual std::optional<qint64> selectedAccountId() const = 0;
  // May fail; the shortcuts then go on with empty hints.
  [[nodiscard]] virtual QFuture<RegisterAccountHints> accountHints() = 0;
  // Over the window of `context`; leaves the selected account as it is.
  virtual void showReconcileDialog(QWidget* context, qint64 accountId) = 0;
};

// The register's choice, the open document's hints and the reconcile dialog.
extern const ComputedProvider<std::shared_ptr<RegisterShortcutTarget>> registerShortcutTargetProvider;

}  // namespace pv
