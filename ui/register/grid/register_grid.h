// The account register's grid: a table view over the register's lines in
// display order, drawn by the register's cell delegate, with fixed rows of
// 46 pixels scrolled by the pixel. The handle the register page drives:
// showRows builds a new grid when what the cells are formatted with
// changed, and otherwise brings the shown lines to the new list in place,
// keeping the current line. UI thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/register/register_rows.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid_model.h"

class QTableView;

namespace pv {

struct AppTheme;
class Clock;
class RegisterCellDelegate;
class RegisterLongPress;

// What the cells are formatted with: a change of any builds a new grid.
struct RegisterGridIdentity {
  qint64 accountId = 0;
  std::optional<MoneyStyle> moneyStyle{};  // none while the currency loads
  LoftdeskDateFormat dateFormat{};
  QString localeName{};
  bool fitColumns = false;
  int columnResetGeneration = 0;
  friend bool operator==(const RegisterGridIdentity&, const RegisterGridIdentity&) = default;
};

// The selection as the status line counts it: the selected rows, with the
// current row when some are selected and it is not among them.
struct RegisterSelectionFigures {
  int count = 0;
  Decimal sum{};  // deposits minus withdrawals
  std::optional<qint64> currentId{};
  friend bool operator==(const RegisterSelectionFigures&, const RegisterSelectionFigures&) = default;
};

// What the register hears from its grid. Each may be left empty.
struct RegisterGridEvents {
  // Once per batch of changes to the lines, the current cell or the selection.
  std::function<void()> gridChanged{};
  // A new grid was built and has its lines.
  std::function<void()> gridLoaded{};
  std::function<void(qint64 id)> rowDoubleTapped{};
  std::function<void(qint64 id, QPoint globalPosition)> rowSecondaryTapped{};
  // A touch held on the row: its menu is wanted, as for a secondary tap.
  std::function<void(qint64 id, QPoint globalPosition)> rowLongPressed{};
  // The header of a sortable column was clicked; the grid does not sort.
  std::function<void(RegisterField field)> headerSortRequested{};
  // The header's menu is wanted for a column that has one.
  std::function<void(RegisterField field, QPoint globalPosition)> headerMenuRequested{};
};

class RegisterGrid final : public QWidget {
 public:
  explicit RegisterGrid(QWidget* parent = nullptr);
  ~RegisterGrid() override;

  void setEvents(RegisterGridEvents events) { events_ = std::move(events); }
  void setTheme(const AppTheme& theme);
  // The clock of the long press's timer; without one a touch starts none.
  void setClock(std::shared_ptr<Clock> clock);
  // Whether the account hides reconciled lines: a current line that
  // vanished then hands its place to the line that moves into it.
  void setHideReconciled(bool hide) { hideReconciled_ = hide; }

  // Shows `rows` (the very list of last time: nothing to do). Over the
  // same identity the grid is kept and synced; a sync that would change
  // too much, or another identity, builds a new grid.
  void showRows(RegisterLines rows, const RegisterGridIdentity& identity);
  // Forgets the grid: the next showRows builds one from scratch.
  void unmount();
  // Lets go of the lines while the grid is off screen; the next showRows
  // builds the grid with the current line and scroll place of now.
  void putAside();

  // "register-", the account id, the money style, the date order, the grid
  // generation, "fit" or "fixed", the column-reset generation and the
  // locale, joined by "-"; empty while unmounted.
  [[nodiscard]] QString gridKey() const;
  // Raised each time a kept grid refused to sync.
  [[nodiscard]] int gridGeneration() const noexcept { return generation_; }

  [[nodiscard]] std::optional<qint64> currentRowId() const;
  // The selected lines' ids in display order.
  [[nodiscard]] std::vector<qint64> selectedRowIds() const;
  // From the selection's ranges and the model's sums: no walk over the
  // selected rows one by one.
  [[nodiscard]] RegisterSelectionFigures selectionFigures() const;
  // Clears the selection and makes the row's payee cell current.
  void selectAt(int row);
  // Selects only the line with that id and scrolls it into view after the
  // frame; false when it is not shown.
  bool selectRowAlone(qint64 id);
  // Selects exactly these lines, the first current and scrolled into view;
  // false, changing nothing, when any is not shown.
  bool selectRowsAlone(const std::vector<qint64>& ids);
  void selectAllRows();
  // Makes the payee cell of the line with that id current without touching
  // the selection, unless the line is current already; false when it is not
  // shown.
  bool restoreSelection(std::optional<qint64> id);
  // After the next frame, scrolls the line into view when the grid is
  // still shown.
  void showRowAfterFrame(qint64 id);
  // Runs `work` after the next frame while the grid is still shown.
  void afterFrame(std::function<void()> work);

  // The cell an open inline editor holds; a sync leaves it alone.
  void setEditingCell(std::optional<RegisterEditingCell> cell);

  // The wide layout positions a new grid's list (the compact one leaves it
  // where the new grid starts).
  void setDesktopLayout(bool desktop) { desktop_ = desktop; }
  // The user clicked a header since the account's first load.
  void setUserSorted(bool sorted) { userSorted_ = sorted; }
  // Which columns a new grid hides and the widths it gives them in fixed
  // mode (a field without one takes its default).
  void setColumnLayout(const std::array<bool, kRegisterColumnCount>& hidden, std::map<RegisterField, int> widths);
  // Hides or shows a column of the live grid, remembered for the next one.
  void setColumnHidden(RegisterField field, bool hidden);
  [[nodiscard]] bool columnHidden(RegisterField field) const;
  // Widens or narrows the column to its contents.
  void autoFitColumn(RegisterField field);
  // The live widths of the columns that fit the window.
  [[nodiscard]] std::map<RegisterField, int> fittingWidths() const;
  // Headers take clicks, and show the sort, only on the wide layout.
  void setSortIndicator(std::optional<RegisterField> field, bool ascending);
  // Scrolls to where the newest lines are for the sort in force: the end in
  // date order with up to five bills below, the top with the bills above it
  // in reverse date order, the first line for any other sort.
  void scrollToSortEnd();
  // The list stands where the last scroll to the sorted end left it, with
  // nothing current or selected and no header clicked.
  [[nodiscard]] bool listUntouched() const;
  // The row under a point of the view's viewport; -1 for none.
  [[nodiscard]] int rowAt(int viewportY) const;

  [[nodiscard]] QTableView& view() const noexcept { return *view_; }
  [[nodiscard]] const RegisterGridModel& model() const noexcept { return *model_; }
  [[nodiscard]] const RegisterCellDelegate& delegate() const noexcept { return *delegate_; }

 private:
  void rebuild(const RegisterLines& rows, const RegisterGridIdentity& identity);
  bool sync(const RegisterLines& rows);
  void applyColumns();
  void positionNewList(bool firstLoad, bool restored, bool hadId, bool untouched, int offset);
  void fitColumns();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void changed();

  RegisterGridEvents events_;
  QTableView* view_ = nullptr;
  RegisterGridModel* model_ = nullptr;
  RegisterCellDelegate* delegate_ = nullptr;
  RegisterLongPress* longPress_ = nullptr;
  bool editing_ = false;
  RegisterLines given_;
  bool mounted_ = false;
  std::optional<RegisterGridIdentity> last_;
  // Where a grid put aside stood: its current line, scroll offset and
  // whether the list was untouched.
  struct Place {
    std::optional<qint64> rowId;
    int offset = 0;
    bool untouched = false;
  };
  std::optional<Place> aside_;
  int generation_ = 0;
  bool hideReconciled_ = false;
  bool desktop_ = true;
  bool userSorted_ = false;
  std::array<bool, kRegisterColumnCount> hidden_{};
  std::map<RegisterField, int> widths_;
  std::optional<RegisterField> sortField_;
  bool sortAscending_ = true;
  std::optional<int> ownScrollPosition_;
  bool batching_ = false;
};

}  // namespace pv
