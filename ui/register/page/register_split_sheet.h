// How the register's "Split bill" hands one transaction to the shared
// expenses: the sheet opens on the store of the shared-expense ledger with
// the amount, the currency and a description to start from. The default
// opens the split sheet once the open document's store has loaded. UI
// thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "core/decimal.h"

class QWidget;

namespace pv {

struct SplitSheetStart {
  Decimal initialTotal{};  // without sign
  QString initialCurrency = QStringLiteral("USD");
  std::optional<QString> initialDescription{};
};

class RegisterSplitSheet {
 public:
  virtual ~RegisterSplitSheet();
  // Waits for the store, then shows the sheet modal over `over`; true when
  // it closed with a saved expense. A store that cannot load shows its
  // failure in the failure bar and gives false. Finishes on the UI thread.
  [[nodiscard]] virtual QFuture<bool> show(QWidget* over, const SplitSheetStart& start) = 0;
};

extern const ComputedProvider<std::shared_ptr<RegisterSplitSheet>> registerSplitSheetProvider;

}  // namespace pv
