#include "ui/shell/shortcuts/shortcut_targets.h"

#include <QFuture>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "ui/register/reconcile/reconcile_dialog.h"

namespace pv {

namespace {

// A snapshot of the register's choice in one document; the value is made
// anew when the choice or the document changes.
class RegisterChoice final : public RegisterShortcutTarget {
 public:
  RegisterChoice(std::optional<qint64> selected, AppDatabase* db, StateContainer& state)
      : selected_(selected), db_(db), state_(state) {}

  [[nodiscard]] std::optional<qint64> selectedAccountId() const override { return selected_; }
  [[nodiscard]] QFuture<RegisterAccountHints> accountHints() override {
    if (db_ == nullptr) return QtFuture::makeReadyFuture(RegisterAccountHints{});
    return readRegisterAccountHints(*db_);
  }
  void showReconcileDialog(QWidget* context, qint64 accountId) override {
    (void)pv::showReconcileDialog(context, state_, accountId);
  }

 private:
  std::optional<qint64> selected_;
  AppDatabase* db_;
  StateContainer& state_;
};

}  // namespace

const ComputedProvider<std::shared_ptr<RegisterShortcutTarget>> registerShortcutTargetProvider(
    QStringLiteral("registerShortcutTargetProvider"), [](Ref& ref) -> std::shared_ptr<RegisterShortcutTarget> {
      AppDatabase* const db = ref.watch(databaseProvider);
      return std::make_shared<RegisterChoice>(ref.watch(selectedAccountIdProvider), db, ref.container());
    });

}  // namespace pv
