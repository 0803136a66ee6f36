// The register page's row actions that open a dialog (edit, new, insert,
// duplicate, add to schedule, split with friends), go to account, and the
// row menu.
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/access/register/register_rows.h"
#include "database/tables/currencies_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/values/transactions/split_draft.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/accounts/transaction_edit_reader.h"
#include "ledger/register/register_clipboard.h"
#include "ledger/register/register_inline_edit.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"
#include "ledger/register/schedule_from_row.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/register/inline/register_inline_flow.h"
#include "ui/register/page/register_action_helpers.h"
#include "ui/register/page/register_page.h"
#include "ui/register/page/register_row_menu.h"
#include "ui/register/page/register_schedule_form_opener.h"
#include "ui/register/page/register_split_sheet.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv {

using namespace register_actions;

std::vector<qint64> RegisterPage::targetIds() const {
  std::vector<qint64> ids = rawTargetIds();
  std::erase_if(ids, isBillRowId);
  return ids;
}

std::optional<RegisterRow> RegisterPage::viewRow(qint64 id) const {
  const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
  if (!view.hasData() || !view.value().data.rows) return std::nullopt;
  const std::vector<RegisterRow>& rows = *view.value().data.rows;
  const auto found = std::find_if(rows.begin(), rows.end(), [id](const RegisterRow& r) { return r.id == id; });
  if (found == rows.end()) return std::nullopt;
  return *found;
}

std::function<bool()> RegisterPage::stillShown() const {
  return [this, body = QPointer<QWidget>(content_), db = container_.read(databaseProvider)] {
    return body && isVisible() && container_.read(databaseProvider) == db;
  };
}

QFuture<std::optional<Transaction>> RegisterPage::transactionById(qint64 id) {
  if (id <= 0 || isBillRowId(id)) return QtFuture::makeReadyFuture(std::optional<Transaction>());
  return continueOn(this, container_.read(transactionEditReaderProvider)(id),
                    [](const QFuture<std::optional<HydratedTransaction>>& ended) -> std::optional<Transaction> {
                      // A failed read counts as no row: these actions word nothing else.
                      if (!holdsValue(ended) || !ended.result()) return std::nullopt;
                      return ended.result()->transaction;
                    });
}

// --- the actions that open a dialog ---------------------------------------

void RegisterPage::editRow(std::optional<qint64> rowId) {
  const std::optional<qint64> id = rowId ? rowId : (grid_ != nullptr ? grid_->currentRowId() : std::nullopt);
  if (!id) return fail(kSelectARow);
  if (refusesBillRow(*id) || isForeignSplitTransfer(*id)) return;
  const std::function<bool()> still = stillShown();
  whenFinished(this, transactionById(*id), [this, still](const QFuture<std::optional<Transaction>>& ended) {
    if (!still()) return;
    const std::optional<Transaction> found = holdsValue(ended) ? ended.result() : std::nullopt;
    if (!found) return fail(kSelectARow);
    (void)container_.read(registerDialogOpenerProvider)->open(this, accountId_, *found, std::nullopt);
  });
}

void RegisterPage::openForEdit(qint64 rowId) { editRow(rowId); }

void RegisterPage::newTransaction() {
  (void)container_.read(registerDialogOpenerProvider)->open(this, accountId_, std::nullopt, std::nullopt);
}

void RegisterPage::insertRow() {
  const std::optional<qint64> current = grid_ != nullptr ? grid_->currentRowId() : std::nullopt;
  if (current && isBillRowId(*current)) return enterBill(*current);
  newTransaction();
}

QFuture<std::optional<HydratedTransaction>> RegisterPage::rowToCopy(std::optional<qint64> rowId) {
  using Answer = std::optional<HydratedTransaction>;
  const std::optional<qint64> id = rowId ? rowId : (grid_ != nullptr ? grid_->currentRowId() : std::nullopt);
  if (!id) {
    fail(kSelectARow);
    return QtFuture::makeReadyFuture(Answer());
  }
  if (refusesBillRow(*id) || isForeignSplitTransfer(*id)) return QtFuture::makeReadyFuture(Answer());
  const std::function<bool()> still = stillShown();
  return continueOn(this, container_.read(transactionEditReaderProvider)(*id),
                    [this, still](const QFuture<Answer>& ended) -> Answer {
                      const std::optional<Answer> read = valueOf(ended);
                      if (!still()) return std::nullopt;
                      if (!read || !*read) {
                        fail(kSelectARow);
                        return std::nullopt;
                      }
                      return *read;
                    });
}

void RegisterPage::duplicateRow(std::optional<qint64> rowId) {
  const std::function<bool()> still = stillShown();
  guarded([this, rowId, still] {
    return continueOn(this, rowToCopy(rowId),
                      [this, still](const QFuture<std::optional<HydratedTransaction>>& ended) -> QFuture<void> {
                        const std::optional<std::optional<HydratedTransaction>> read = valueOf(ended);
                        if (!read || !*read || !still()) return done();
                        // A transfer opens on its sending account, whichever register shows it.
                        const HydratedTransaction& copied = **read;
                        return container_.read(registerDialogOpenerProvider)
                            ->open(this, copied.transaction.accountId, std::nullopt,
                                   TransactionPrefill::duplicateOf(copied));
                      });
  });
}

void RegisterPage::addToSchedule(std::optional<qint64> rowId) {
  const std::function<bool()> still = stillShown();
  guarded([this, rowId, still] {
    return continueOn(
        this, rowToCopy(rowId),
        [this, still](const QFuture<std::optional<HydratedTransaction>>& ended) -> QFuture<void> {
          const std::optional<std::optional<HydratedTransaction>> read = valueOf(ended);
          AppDatabase* const db = container_.read(databaseProvider);
          if (!read || !*read || !still() || db == nullptr) return done();
          const HydratedTransaction transaction = **read;
          const qint64 id = transaction.transaction.id;
          return continueOn(this, scheduleSeedOfTransaction(*db, id),
                            [this, still, transaction](const QFuture<RowScheduleSeed>& readSeed) -> QFuture<void> {
                              RowScheduleSeed seed = valueOf(readSeed).value_or(RowScheduleSeed{});
                              if (!still()) return done();
                              return container_.read(registerScheduleFormOpenerProvider)
                                  ->openFromRow(this, transaction, std::move(seed.splits), std::move(seed.tagIds),
                                                container_.read(registerClockProvider)->now());
                            });
        });
  });
}

void RegisterPage::splitWithFriends() {
  const std::optional<qint64> id = grid_ != nullptr ? grid_->currentRowId() : std::nullopt;
  if (!id) return fail(kSelectARow);
  if (refusesBillRow(*id)) return;
  const std::function<bool()> still = stillShown();
  QFuture<std::optional<HydratedTransaction>> read =
      *id > 0 ? container_.read(transactionEditReaderProvider)(*id)
              : QtFuture::makeReadyFuture(std::optional<HydratedTransaction>());
  whenFinished(this, read, [this, still](const QFuture<std::optional<HydratedTransaction>>& ended) {
    if (!still()) return;
    const std::optional<HydratedTransaction> found = holdsValue(ended) ? ended.result() : std::nullopt;
    if (!found) return fail(kSelectARow);
    SplitSheetStart start;
    start.initialTotal = found->transaction.amount.abs();
    if (!found->payeeName.isEmpty()) {
      start.initialDescription = found->payeeName;
    } else if (!found->transaction.comment.isEmpty()) {
      start.initialDescription = found->transaction.comment;
    }
    const std::vector<Account> accounts = listOf(container_.read(accountsStreamProvider));
    const auto account =
        std::find_if(accounts.begin(), accounts.end(), [this](const Account& a) { return a.id == accountId_; });
    if (account != accounts.end() && account->currencyId) {
      for (const Currency& currency : listOf(container_.read(currenciesStreamProvider))) {
        if (currency.id == *account->currencyId) start.initialCurrency = currency.code;
      }
    }
    whenFinished(this, container_.read(registerSplitSheetProvider)->show(this, start),
                 [this, still](const QFuture<bool>& closed) {
                   if (!holdsValue(closed) || !closed.result() || !still()) return;
                   if (SnackBarHost* host = nearestSnackBarHost(this)) {
                     (void)host->show({.message = QStringLiteral("Split saved — balances live on the Splits page")});
                   }
                 });
  });
}

std::optional<qint64> RegisterPage::goToAccountIdFor(std::optional<qint64> rowId) const {
  if (!rowId) return std::nullopt;
  const std::optional<RegisterRow> row = viewRow(*rowId);
  if (!row || !row->isTransfer) return std::nullopt;
  return row->otherAccountId;
}

void RegisterPage::goToAccount(std::optional<qint64> rowId) {
  const std::optional<qint64> id = rowId ? rowId : (grid_ != nullptr ? grid_->currentRowId() : std::nullopt);
  if (id && refusesBillRow(*id)) return;
  const std::optional<qint64> other = goToAccountIdFor(id);
  if (!other) return fail(kSelectATransfer);
  container_.controller(selectedAccountIdProvider).set(*other);
}

// --- the row menu ------------------------------------------------------------

void RegisterPage::openRowMenu(qint64 rowId, QPoint globalPosition) {
  if (grid_ == nullptr || grid_->gridKey().isEmpty()) return;
  if (inline_ != nullptr && inline_->editing()) return;
  const std::optional<int> row = grid_->model().rowOfId(rowId);
  if (!row) return;
  const std::vector<qint64> selected = rawTargetIds();
  if (selected.size() < 2 || std::find(selected.begin(), selected.end(), rowId) == selected.end()) {
    grid_->selectAt(*row);
  }
  const std::vector<qint64> targets = targetIds();
  if (isBillRowId(rowId) || targets.empty()) return openBillMenu(rowId, globalPosition);

  RegisterRowMenuFacts facts;
  const std::optional<RegisterRow> one = targets.size() == 1 ? viewRow(targets.front()) : std::nullopt;
  facts.oneTarget = one.has_value();
  if (one) {
    facts.goToAccount = one->isTransfer && one->otherAccountId.has_value();
    facts.changeCategory = isInlineEditable(*one, QStringLiteral("category"));
    facts.changePayee = isInlineEditable(*one, QStringLiteral("payee"));
  }
  facts.canPaste = container_.read(registerClipboardProvider).has_value();
  const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
  static const std::vector<RegisterRow> noRows;
  const std::vector<RegisterRow>& rows = view.hasData() && view.value().data.rows ? *view.value().data.rows : noRows;
  for (const Tag& tag : listOf(container_.read(tagsStreamProvider))) {
    facts.tags.push_back({tag.name, tagMarkOf(rows, targets, tag.id)});
  }
  facts.moveTargets = registerMoveTargets(listOf(container_.read(accountsStreamProvider)), accountId_,
                                          container_.read(accountsViewPrefsProvider).showClosed);

  const qint64 menuRow = facts.oneTarget ? targets.front() : rowId;
  RegisterRowMenuActions actions;
  actions.edit = [this, menuRow] { editRow(menuRow); };
  actions.duplicate = [this, menuRow] { duplicateRow(menuRow); };
  actions.addToSchedule = [this, menuRow] { addToSchedule(menuRow); };
  actions.goToAccount = [this, menuRow] { goToAccount(menuRow); };
  actions.copy = [this] { copyRows(); };
  actions.paste = [this] { pasteRows(); };
  actions.remove = [this] { deleteRows(); };
  actions.setState = [this](TransactionState state) { setState(state); };
  actions.toggleTag = [this](int position) { toggleTag(position); };
  actions.changeName = [this](bool payee) { changeName(payee); };
  actions.moveTo = [this](qint64 accountId) { moveTo(accountId); };
  actions.newTransaction = [this] { newTransaction(); };
  QMenu* menu = buildRegisterRowMenu(this, facts, actions);
  QPointer<QTableView> grid(&grid_->view());
  QObject::connect(menu, &QMenu::aboutToHide, this, [grid] {
    if (grid) grid->setFocus();
  });
  // Opened once the body has drawn its new selection.
  const QPointer<QMenu> opening(menu);
  const std::function<bool()> still = stillShown();
  grid_->afterFrame([opening, still, globalPosition] {
    if (!opening) return;
    if (!still()) {
      opening->deleteLater();
      return;
    }
    opening->popup(globalPosition);
  });
}

void RegisterPage::openRowMenuForCurrentRow() {
  if (grid_ == nullptr || grid_->gridKey().isEmpty()) return;
  const std::optional<qint64> id = grid_->currentRowId();
  if (!id) return;
  const std::optional<int> row = grid_->model().rowOfId(*id);
  if (!row) return;
  QTableView& view = grid_->view();
  const QRect cell = view.visualRect(grid_->model().index(*row, 0));
  openRowMenu(*id, view.viewport()->mapToGlobal(QPoint(160, cell.bottom())));
}

}  // namespace pv
