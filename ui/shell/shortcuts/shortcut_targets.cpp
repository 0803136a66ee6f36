#include "ui/shell/shortcuts/shortcut_targets.h"

#include <QFuture>

#include "app/state/app_state.h"

namespace pv {

namespace {

// A snapshot of the register's choice in one document; the value is made
// anew when the choice or the document changes.
class RegisterChoice final : public RegisterShortcutTarget {
 public:
  RegisterChoice(std::optional<qint64> selected, AppDatabase* db) : selected_(selected), db_(db) {}

  [[nodiscard]] std::optional<qint64> selectedAccountId() const override { return selected_; }
  [[nodiscard]] QFuture<RegisterAccountHints> accountHints() override {
    if (db_ == nullptr) return QtFuture::makeReadyFuture(RegisterAccountHints{});
    return readRegisterAccountHints(*db_);
  }
  // The reconcile dialog is not part of the register yet: the shortcut only
  // opens the register.
  void showReconcileDialog(QWidget*, qint64) override {}

 private:
  std::optional<qint64> selected_;
  AppDatabase* db_;
};

}  // namespace

const ComputedProvider<std::shared_ptr<RegisterShortcutTarget>> registerShortcutTargetProvider(
    QStringLiteral("registerShortcutTargetProvider"), [](Ref& ref) -> std::shared_ptr<RegisterShortcutTarget> {
      AppDatabase* const db = ref.watch(databaseProvider);
      return std::make_shared<RegisterChoice>(ref.watch(selectedAccountIdProvider), db);
    });

}  // namespace pv
