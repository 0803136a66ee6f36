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

#include <functional>
#include <optional>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "database/access/accounts/account_money_style.h"
#include "database/access/register/register_rows.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid_model.h"

class QTableView;

namespace pv {

struct AppTheme;
class RegisterCellDelegate;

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

// What the register hears from its grid. Each may be left empty.
struct RegisterGridEvents {
  // Once per batch of changes to the lines, the current cell or the selection.
  std::function<void()> gridChanged{};
  // A new grid was built and has its lines.
  std::function<void()> gridLoaded{};
  std::function<void(qint64 id)> rowDoubleTapped{};
  std::function<void(qint64 id, QPoint globalPosition)> rowSecondaryTapped{};
  // The header of a sortable column was clicked; the grid does not sort.
  std::function<void(RegisterField field)> headerSortRequested{};
};

class RegisterGrid final : public QWidget {
 public:
  explicit RegisterGrid(QWidget* parent = nullptr);
  ~RegisterGrid() override;

  void setEvents(RegisterGridEvents events) { events_ = std::move(events); }
  void setTheme(const AppTheme& theme);
  // Whether the account hides reconciled lines: a current line that
  // vanished then hands its place to the line that moves into it.
  void setHideReconciled(bool hide) { hideReconciled_ = hide; }

  // Shows `rows` (the very list of last time: nothing to do). Over the
  // same identity the grid is kept and synced; a sync that would change
  // too much, or another identity, builds a new grid.
  void showRows(RegisterRowList rows, const RegisterGridIdentity& identity);
  // Forgets the grid: the next showRows builds one from scratch.
  void unmount();

  // "register-", the account id, the money style, the date order, the grid
  // generation, "fit" or "fixed", the column-reset generation and the
  // locale, joined by "-"; empty while unmounted.
  [[nodiscard]] QString gridKey() const;
  // Raised each time a kept grid refused to sync.
  [[nodiscard]] int gridGeneration() const noexcept { return generation_; }

  [[nodiscard]] std::optional<qint64> currentRowId() const;
  // The selected lines' ids in display order.
  [[nodiscard]] std::vector<qint64> selectedRowIds() const;
  // Clears the selection and makes the row's payee cell current.
  void selectAt(int row);
  // Makes the payee cell of the line with that id current without touching
  // the selection; false when it is not shown.
  bool restoreSelection(std::optional<qint64> id);
  // After the next frame, scrolls the line into view when the grid is
  // still shown.
  void showRowAfterFrame(qint64 id);
  // Runs `work` after the next frame while the grid is still shown.
  void afterFrame(std::function<void()> work);

  // The cell an open inline editor holds; a sync leaves it alone.
  void setEditingCell(std::optional<RegisterEditingCell> cell);

  [[nodiscard]] QTableView& view() const noexcept { return *view_; }
  [[nodiscard]] const RegisterGridModel& model() const noexcept { return *model_; }
  [[nodiscard]] const RegisterCellDelegate& delegate() const noexcept { return *delegate_; }

 private:
  void rebuild(const RegisterRowList& rows, const RegisterGridIdentity& identity);
  bool sync(const RegisterRowList& rows);
  void applyColumns();
  void changed();

  RegisterGridEvents events_;
  QTableView* view_ = nullptr;
  RegisterGridModel* model_ = nullptr;
  RegisterCellDelegate* delegate_ = nullptr;
  RegisterRowList given_;
  bool mounted_ = false;
  std::optional<RegisterGridIdentity> last_;
  int generation_ = 0;
  bool hideReconciled_ = false;
  bool batching_ = false;
};

}  // namespace pv
