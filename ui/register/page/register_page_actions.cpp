// The register page's batch guard, failure notice, outcome report, undo
// entries and the commit of an inline edit.
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/shell_values.h"
#include "app/state/stream_value.h"
#include "app/state/undo_stack.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "database/values/transactions/batch_transactions.h"
#include "ledger/register/register_inline_edit.h"
#include "ledger/register/register_outcome_words.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/register/page/register_action_helpers.h"
#include "ui/register/page/register_page.h"

namespace pv {

using namespace register_actions;

void RegisterPage::fail(const QString& words) {
  SnackBarHost* host = nearestSnackBarHost(this);
  if (host == nullptr) return;
  if (const std::optional<SnackBarController> shown = showFailureSnackBarOnce(*host, words)) {
    lastFailureClosed_ = shown->closed;
    return;
  }
  if (!lastFailureClosed_) return;
  // The same words are up: they show afresh once the last notice closed.
  hideFailureSnackBar(*host, words);
  whenFinished(this, *lastFailureClosed_, [this, words](const QFuture<void>&) {
    if (!isVisible()) return;
    SnackBarHost* again = nearestSnackBarHost(this);
    if (again == nullptr) return;
    if (const std::optional<SnackBarController> shown = showFailureSnackBarOnce(*again, words)) {
      lastFailureClosed_ = shown->closed;
    }
  });
}

void RegisterPage::guarded(std::function<QFuture<void>()> action, std::function<void()> ended) {
  QFuture<void> running;
  const auto failed = [this](const std::exception_ptr& error) {
    if (isVisible()) fail(registerFaultWords(*container_.read(liveCatalogueProvider), error));
  };
  try {
    running = action();
  } catch (...) {
    failed(std::current_exception());
    running = done();
  }
  whenFinished(this, running, [failed, ended = std::move(ended)](const QFuture<void>& finished) {
    if (ended) ended();
    if (const std::exception_ptr error = failureOf(finished)) failed(error);
  });
}

void RegisterPage::batch(std::function<QFuture<void>()> action) {
  if (busy_) return;
  busy_ = true;
  guarded(std::move(action), [this] { busy_ = false; });
}

bool RegisterPage::isForeignSplitTransfer(qint64 rowId) {
  if (rowId >= 0) return false;
  std::optional<qint64> accountId;
  const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
  if (view.hasData() && view.value().data.rows) {
    const std::vector<RegisterRow>& rows = *view.value().data.rows;
    const auto found = std::find_if(rows.begin(), rows.end(), [rowId](const RegisterRow& r) { return r.id == rowId; });
    if (found != rows.end()) accountId = found->otherAccountId;
  }
  std::optional<QString> name;
  const AsyncValue<std::vector<Account>> accounts = container_.read(accountsStreamProvider);
  if (accountId && accounts.hasData()) {
    for (const Account& account : accounts.value()) {
      if (account.id == *accountId) name = account.name;
    }
  }
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  fail(name ? catalogue->registerForeignSplitTransferNamed(*name, QStringLiteral("Go to account"))
            : QStringLiteral("This is a split-transfer from its source account — edit it there (Go to account)."));
  return true;
}

void RegisterPage::afterAction(const BatchOutcome& outcome, std::span<const qint64> targets,
                               const OutcomeWords& words, const std::optional<QString>& singleUndoLabel) {
  if (!isVisible()) return;
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  const OutcomeReport report = reportOutcome(outcome, targets, *catalogue, words, singleUndoLabel);
  if (report.foreignSplitTransfer) (void)isForeignSplitTransfer(*report.foreignSplitTransfer);
  if (report.failure) fail(*report.failure);
  if (!report.undoLabel || !outcome.undo) return;
  // Rows that changed after the action are not put back: the undo says how many.
  QPointer<SnackBarHost> host(nearestSnackBarHost(this));
  auto entry = std::make_shared<UndoEntry>();
  entry->singleUndoLabel = *report.undoLabel;
  entry->undo = [undo = outcome.undo, host, catalogue]() -> QFuture<void> {
    return continueOn(undo(), [host, catalogue](const QFuture<qint64>& ended) {
      const qint64 left = ended.result();  // a failed undo fails the entry
      if (left > 0 && host) (void)host->show({.message = catalogue->registerUndoNotPutBack(static_cast<int>(left))});
    });
  };
  container_.controller(undoProvider).push(std::move(entry));
}

QFuture<std::optional<QString>> RegisterPage::applyInline(qint64 transactionId, const QString& field,
                                                          const InlineValue& value) {
  AppDatabase* const db = container_.read(databaseProvider);
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture(std::optional<QString>(kSelectARow));
  QFuture<InlineCommitOutcome> committed;
  try {
    committed = commitInlineEdit(*db, field, value, catalogue, container_.read(numberMarksProvider), transactionId,
                                 accountId_);
  } catch (...) {
    const QString words = registerFaultWords(*catalogue, std::current_exception());
    fail(words);
    return QtFuture::makeReadyFuture(std::optional<QString>(words));
  }
  const qint64 accountId = accountId_;
  return continueOn(this, committed,
                    [this, catalogue, transactionId, accountId](
                        const QFuture<InlineCommitOutcome>& ended) -> std::optional<QString> {
                      // A failed read before the save: its words, the editor left open.
                      if (const std::exception_ptr error = failureOf(ended)) {
                        const QString words = registerFaultWords(*catalogue, error);
                        if (isVisible()) fail(words);
                        return words;
                      }
                      const InlineCommitOutcome outcome = ended.result();
                      if (std::holds_alternative<InlineCommitted>(outcome)) return std::nullopt;
                      if (const auto* refused = std::get_if<InlineRefused>(&outcome)) {
                        if (isVisible()) fail(refused->message);
                        return refused->message;
                      }
                      if (inlineCloser_) inlineCloser_();
                      if (std::holds_alternative<InlineNotEditable>(outcome)) {
                        if (isVisible() && accountId == accountId_) editRow(transactionId);
                        return std::nullopt;
                      }
                      if (isVisible()) fail(kSelectARow);
                      return kSelectARow;
                    });
}

}  // namespace pv
