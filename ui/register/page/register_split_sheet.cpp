#include "ui/register/page/register_split_sheet.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "app/state/future_value.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "documents/encryption/settled_value.h"
#include "split/records/database_split_store.h"
#include "split/state/split_store_state.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/split/split_sheet.h"

namespace pv {

RegisterSplitSheet::~RegisterSplitSheet() = default;

namespace {

// The split sheet over the document's one store, so the splits screens see
// what it saves.
class StoreSplitSheet final : public RegisterSplitSheet {
 public:
  explicit StoreSplitSheet(StateContainer& state) : state_(state) {}

  QFuture<bool> show(QWidget* over, const SplitSheetStart& start) override {
    QPointer<QWidget> shown(over);
    StateContainer* const state = &state_;
    QObject* owner = over != nullptr ? static_cast<QObject*>(over) : QCoreApplication::instance();
    return continueOn(
        owner, settledValueOf(state_, splitStoreProvider),
        [shown, state, start](const QFuture<std::shared_ptr<DatabaseSplitStore>>& loaded) -> QFuture<bool> {
          if (!holdsValue(loaded) || shown.isNull()) {
            SnackBarHost* host = shown.isNull() ? nullptr : nearestSnackBarHost(shown.data());
            if (host != nullptr) (void)showFailureSnackBarOnce(*host, classifyFault(failureOf(loaded)).message());
            return QtFuture::makeReadyFuture(false);
          }
          QFuture<std::optional<SplitExpense>> closed =
              SplitSheet::show(*state, shown.data(), loaded.result(),
                               {.initialTotal = start.initialTotal,
                                .initialCurrency = start.initialCurrency,
                                .initialDescription = start.initialDescription});
          return continueOn(closed, [](const QFuture<std::optional<SplitExpense>>& ended) {
            return holdsValue(ended) && ended.result().has_value();
          });
        });
  }

 private:
  StateContainer& state_;
};

}  // namespace

const ComputedProvider<std::shared_ptr<RegisterSplitSheet>> registerSplitSheetProvider(
    QStringLiteral("registerSplitSheetProvider"), [](Ref& ref) -> std::shared_ptr<RegisterSplitSheet> {
      return std::make_shared<StoreSplitSheet>(ref.container());
    });

}  // namespace pv
