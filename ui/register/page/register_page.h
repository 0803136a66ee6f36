// The Register section of the main window: the account it shows (the one
// chosen, else the default), the account picker, the grid of the account's
// lines and the lines under it that sum up the selection and the balance.
// Holds no state of its own: everything comes from the state graph.
// UI thread only.
#pragma once

#include <QFuture>
#include <QPoint>
#include <QWidget>
#include <QtGlobal>

#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/state/state_container.h"
#include "core/enums.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/values/register/register_lines.h"
#include "database/values/register/register_sort.h"
#include "ledger/register/register_outcome_words.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_sort_cache.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace pv {

struct AppTheme;
struct BatchOutcome;
struct HydratedTransaction;
struct Transaction;
struct InlineEditorColours;
struct InlineValue;
struct OutcomeWords;
class PhoneRegisterHeader;
class RegisterAccountPicker;
struct RegisterColumnActions;
struct RegisterKeyActions;
class RegisterInlineFlow;
class RegisterKeyMap;
class RegisterPendingSelection;
class RegisterResultLine;
class RegisterToolbar;
class RegisterSummaryBar;
struct RegisterView;

class RegisterPage final : public QWidget {
 public:
  explicit RegisterPage(StateContainer& container, QWidget* parent = nullptr);
  ~RegisterPage() override;

  // Narrower than this the page takes its compact layout.
  static constexpr int kCompactBelow = 600;

  // Selections waiting for their rows; none while no account is shown.
  [[nodiscard]] RegisterPendingSelection* pendingSelection() const noexcept { return pending_.get(); }

  // The bill lines' own actions. Entering gives the schedule's next due
  // occurrence whichever of its lines was chosen; skipping skips as many
  // occurrences of each schedule as its lines among the target rows.
  void enterBill(qint64 rowId);
  void skipBills();
  [[nodiscard]] bool canSkipBills() const;
  [[nodiscard]] std::optional<ScheduledTransaction> scheduleOfBill(qint64 rowId) const;
  // Shows the bill-line refusal for a bill row id; other ids pass.
  bool refusesBillRow(qint64 rowId);
  // For a batch action without a transaction to act on: true, after the
  // refusal, when a target row is a bill line.
  bool saidBillRowsOnly();
  // The selected rows' ids with the current row's (alone when none is selected).
  [[nodiscard]] std::vector<qint64> rawTargetIds() const;
  // The bill row menu at a global position, for a bill row of the grid.
  void openBillMenu(qint64 rowId, QPoint globalPosition);

  // The row actions, called by the row menu, the keys and the toolbar. An
  // optional row id acts on that row, else on the current one.
  void editRow(std::optional<qint64> rowId = std::nullopt);
  void newTransaction();
  // On a bill line it enters the bill; elsewhere a new transaction.
  void insertRow();
  void duplicateRow(std::optional<qint64> rowId = std::nullopt);
  void addToSchedule(std::optional<qint64> rowId = std::nullopt);
  // Always the current row, never the selection.
  void splitWithFriends();
  void goToAccount(std::optional<qint64> rowId = std::nullopt);
  // The other account of the first register line with that id that is a
  // transfer; none for anything else.
  [[nodiscard]] std::optional<qint64> goToAccountIdFor(std::optional<qint64> rowId) const;
  // The batch actions over targetIds(), each under the batch guard.
  void moveTo(qint64 accountId);
  void changeName(bool payee);
  void toggleTag(int position);  // in the tag list, by name
  void clearAllTags();
  void setState(TransactionState state);
  void deleteRows();
  void copyRows();
  void pasteRows();
  // The raw targets without bill lines.
  [[nodiscard]] std::vector<qint64> targetIds() const;
  // The row menu of a grid row at a global position: the bill menu for bill
  // lines, else the transaction rows' menu.
  void openRowMenu(qint64 rowId, QPoint globalPosition);
  void openRowMenuForCurrentRow();
  // The toolbar's "Both sides": set state changes both sides of a transfer.
  [[nodiscard]] bool bothSides() const noexcept { return bothSides_; }
  void setBothSides(bool on) { bothSides_ = on; }

  // The batch guard: one batch action at a time; one started while another
  // runs is dropped, not queued. Any failure becomes the fault's words.
  void batch(std::function<QFuture<void>()> action);
  // Runs the action; any failure becomes the fault's words while the page
  // is shown.
  void guarded(std::function<QFuture<void>()> action, std::function<void()> ended = {});
  [[nodiscard]] bool batchBusy() const noexcept { return busy_; }
  // Tells the user what a batch action did: a notice, an undo entry, or
  // nothing.
  void afterAction(const BatchOutcome& outcome, std::span<const qint64> targets, const OutcomeWords& words,
                   const std::optional<QString>& singleUndoLabel = std::nullopt);
  // The register's failure notice, once per text; repeated while it is up,
  // it shows afresh after it closed.
  void fail(const QString& words);
  // For a negative id (another account's split line): its notice and true.
  bool isForeignSplitTransfer(qint64 rowId);
  // Commits one value of an inline edit; the refusal words, or none.
  QFuture<std::optional<QString>> applyInline(qint64 transactionId, const QString& field, const InlineValue& value);
  // Closes the open inline editor; set by the editor while one is open.
  void setInlineCloser(std::function<void()> closer) { inlineCloser_ = std::move(closer); }
  // Opens the line's transaction in the full dialog, as the Edit action
  // does: bill lines and other accounts' split lines are refused.
  void openForEdit(qint64 rowId);
  // The grid's in-place editing; null while no account's lines are built.
  [[nodiscard]] RegisterInlineFlow* inlineFlow() const noexcept { return inline_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  enum class Shown { none, loading, failed, empty, account };

  void refreshSoon();
  void refresh();
  void selectionChanged(std::optional<qint64> selected);
  void showState(Shown what, qint64 accountId = 0);
  void buildAccountBody(qint64 accountId);
  void buildPicker(QVBoxLayout* column);
  void buildGridArea(QVBoxLayout* column, qint64 accountId);
  void fillPicker();
  void viewChangeSoon();
  void followView();
  void viewChanged();
  void statusChanged();
  void themeChanged();
  void gridLoaded();
  void applyFocusRequest(bool clearIfMissing);
  void findRequested();
  [[nodiscard]] RegisterKeyActions keyActions();
  // Sorting and columns.
  [[nodiscard]] RegisterSort effectiveSort() const;
  void headerSortRequested(RegisterField field);
  void savedSortChanged();
  [[nodiscard]] RegisterColumnActions columnActions();
  void setFitColumns(bool fit);
  void resetColumns();
  void applyColumnPrefs();
  void filtersChanged();
  [[nodiscard]] AppTheme theme() const;
  [[nodiscard]] InlineEditorColours inlineColours() const;
  // The register line of that id in the view.
  [[nodiscard]] std::optional<RegisterRow> viewRow(qint64 id) const;
  // The targets of a batch action; none after saying why (toggling and
  // clearing tags say nothing without a row).
  [[nodiscard]] std::optional<std::vector<qint64>> batchTargets(bool quietWithoutRows);
  // Reports the outcome once the batch has finished.
  [[nodiscard]] QFuture<void> reportWhenDone(QFuture<BatchOutcome> running, std::vector<qint64> targets,
                                             OutcomeWords words, std::optional<QString> singleUndoLabel);
  // True while the body the action started on is shown over the same
  // document.
  [[nodiscard]] std::function<bool()> stillShown() const;
  [[nodiscard]] QFuture<std::optional<HydratedTransaction>> rowToCopy(std::optional<qint64> rowId);
  [[nodiscard]] QFuture<std::optional<Transaction>> transactionById(qint64 id);
  // The bill lines after the transaction lines, or before them when the
  // sort is descending.
  [[nodiscard]] RegisterLines withBills(const RegisterLines& lines, const RegisterLines& bills, bool ascending) const;

  StateContainer& container_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  Shown shown_ = Shown::none;
  qint64 accountId_ = 0;
  std::vector<Account> accounts_;  // of the active portfolio, in display order
  std::optional<qint64> lastStored_;
  bool compact_ = false;
  bool builtCompact_ = false;
  // Whether the compact body was built with the search bar of the open panel.
  bool builtWithPanel_ = false;

  // Parts of the account body; null while another state is shown.
  RegisterAccountPicker* picker_ = nullptr;
  PhoneRegisterHeader* phoneHeader_ = nullptr;
  RegisterToolbar* toolbar_ = nullptr;
  QStackedWidget* gridArea_ = nullptr;
  RegisterGrid* grid_ = nullptr;
  QLabel* gridMessage_ = nullptr;
  RegisterResultLine* resultLine_ = nullptr;
  QLabel* selectionStatus_ = nullptr;
  RegisterSummaryBar* summaryBar_ = nullptr;
  QWidget* gridError_ = nullptr;
  RegisterKeyMap* keys_ = nullptr;
  RegisterInlineFlow* inline_ = nullptr;
  std::unique_ptr<RegisterPendingSelection> pending_;
  RegisterSelectionFigures figures_;
  bool focusSearchOnOpen_ = false;  // the compact search bar takes the focus once it shows
  RegisterSortCache sortedRows_;
  RegisterSortCache sortedBills_;
  bool userSorted_ = false;        // a header was clicked since the account's first load
  bool sortedJustNow_ = false;     // a header sort waits for its scroll to the sorted end
  bool waitingForSavedSort_ = false;
  std::map<RegisterField, int> rememberedWidths_;  // taken when fitting was switched on
  int columnResetGeneration_ = 0;
  std::vector<StateSubscription> accountWatches_;
  // The account's view, followed only while the page is on screen.
  StateSubscription viewWatch_;
  bool followingView_ = false;
  bool viewChangePending_ = false;
  bool busy_ = false;
  bool bothSides_ = false;
  std::optional<QFuture<void>> lastFailureClosed_;  // of the notice fail showed last
  std::function<void()> inlineCloser_;
  bool refreshPending_ = false;
};

}  // namespace pv
