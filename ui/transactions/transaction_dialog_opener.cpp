#include "ui/transactions/transaction_dialog_opener.h"

#include <QPromise>
#include <QWidget>

#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/transactions/transaction_dialog.h"

namespace pv {

namespace {

// Closing the dialog finishes the returned future, whatever it answered.
QFuture<void> closingOf(TransactionDialog* dialog) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  whenFinished(dialog->answer(), [promise](const QFuture<std::optional<ScheduleEntered>>&) { promise->finish(); });
  return promise->future();
}

class ShowingOpener final : public TransactionDialogOpener {
 public:
  explicit ShowingOpener(StateContainer& state) : state_(state) {}
  QFuture<void> open(QWidget* over, qint64 accountId, std::optional<Transaction> existing,
                     std::optional<TransactionPrefill> prefill) override {
    return showTransactionDialog(state_, over, accountId, std::move(existing), std::move(prefill));
  }

 private:
  StateContainer& state_;
};

}  // namespace

QFuture<void> showTransactionDialog(StateContainer& state, QWidget* over, qint64 accountId,
                                    std::optional<Transaction> existing, std::optional<TransactionPrefill> prefill) {
  auto* dialog = new TransactionDialog(
      state, TransactionDialogConfig{accountId, std::move(existing), std::move(prefill), std::nullopt}, {},
      dialogParent(over));
  QFuture<void> closed = closingOf(dialog);
  dialog->open();
  return closed;
}

QFuture<std::optional<ScheduleEntered>> showEnterScheduledDialog(StateContainer& state, QWidget* over,
                                                                 const QString& categoryName,
                                                                 const QString& payeeName,
                                                                 const ScheduledTransaction& schedule,
                                                                 std::vector<HydratedSplitLine> lines,
                                                                 std::set<qint64> tagIds,
                                                                 const ScheduleWorkedOut& workedOut) {
  std::optional<TransactionEditorSetup> setup =
      scheduleEntrySetup(schedule, categoryName, payeeName, std::move(lines), std::move(tagIds), workedOut);
  if (!setup.has_value()) return QtFuture::makeReadyFuture(std::optional<ScheduleEntered>());
  auto* dialog = new TransactionDialog(state, std::move(*setup), {}, dialogParent(over));
  QFuture<std::optional<ScheduleEntered>> answer = dialog->answer();
  dialog->open();
  return answer;
}

std::unique_ptr<TransactionDialogOpener> transactionDialogOpener(StateContainer& state) {
  return std::make_unique<ShowingOpener>(state);
}

const ComputedProvider<std::shared_ptr<TransactionDialogOpener>> registerDialogOpenerProvider(
    QStringLiteral("registerDialogOpenerProvider"), [](Ref& ref) -> std::shared_ptr<TransactionDialogOpener> {
      return transactionDialogOpener(ref.container());
    });

}  // namespace pv
