// Whether each account's register hides its reconciled lines: off until the
// document's setting says otherwise, stored as "true" under the account's
// uid while on and removed while off. Reading and writing the setting never
// report anything; a value the user set is never replaced by a read that
// finishes later. UI thread only; the reads and writes run on the
// document's worker.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppDatabase;
class TransactionContext;

inline constexpr const char* kHideReconciledSettingPrefix = "register.hideReconciled.";

// "register.hideReconciled." and the uid of the account with that id; none
// without such an account or when it has no uid. Worker thread.
[[nodiscard]] std::optional<QString> hideReconciledKey(TransactionContext& tx, qint64 accountId);

class HideReconciledController final : public Controller<bool> {
 public:
  explicit HideReconciledController(qint64 accountId) : accountId_(accountId) {}
  bool build(Ref& ref) override;
  // The user's choice: takes effect at once, then is stored.
  void set(bool hide);

 protected:
  void stopped() override { loads_.reset(); }

 private:
  qint64 accountId_;
  AppDatabase* db_ = nullptr;
  bool setByUser_ = false;
  // Owns the awaited load of this document; a new document drops it.
  std::unique_ptr<QObject> loads_;
};

// By account id.
extern const Family<qint64, ControllerProvider<HideReconciledController>> hideReconciledProvider;

}  // namespace pv
