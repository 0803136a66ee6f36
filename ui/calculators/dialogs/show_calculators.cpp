#include "ui/calculators/dialogs/show_calculators.h"

#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/calculators/dialogs/calculator_dialogs.h"
#include "ui/calculators/form/calculators_state.h"
#include "ui/calculators/form/calculators_store.h"

namespace pv {
namespace {

using Builder = std::function<CalcDialogBase*(nlohmann::ordered_json stored, QWidget* parent)>;

// Reads the stored inputs, then shows the calculator over the context while
// it is still there; finishes when the dialog has closed.
QFuture<void> openCalculator(QWidget* context, StateContainer& container, const char* name, Builder build) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  const std::shared_ptr<CalculatorsStore> store = container.read(calculatorsStoreProvider);
  const QPointer<QWidget> alive(context);
  const std::string key(name);
  whenFinished(store->load(), [promise, alive, key, build = std::move(build)](
                                  const QFuture<nlohmann::ordered_json>& loaded) {
    if (alive.isNull()) {
      promise->finish();
      return;
    }
    nlohmann::ordered_json all = loaded.isValid() && loaded.resultCount() > 0 ? loaded.result()
                                                                              : nlohmann::ordered_json::object();
    const auto found = all.find(key);
    nlohmann::ordered_json entry = found != all.end() ? *found : nlohmann::ordered_json::object();
    CalcDialogBase* dialog = build(std::move(entry), alive.data());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QObject::destroyed, [promise] { promise->finish(); });
    dialog->open();
  });
  return closed;
}

}  // namespace

QFuture<void> showLoanCalculator(QWidget* context, StateContainer& container) {
  return openCalculator(context, container, "loan", [&container](nlohmann::ordered_json stored, QWidget* parent) {
    return new LoanCalculatorDialog(container, std::move(stored), parent);
  });
}

QFuture<void> showMortgageCalculator(QWidget* context, StateContainer& container) {
  return openCalculator(context, container, "mortgage", [&container](nlohmann::ordered_json stored, QWidget* parent) {
    return new MortgageCalculatorDialog(container, std::move(stored), parent);
  });
}

QFuture<void> showSavingsCalculator(QWidget* context, StateContainer& container) {
  return openCalculator(context, container, "savings", [&container](nlohmann::ordered_json stored, QWidget* parent) {
    return new SavingsCalculatorDialog(container, std::move(stored), parent);
  });
}

}  // namespace pv
