// The three places the user shows, hides and fits the register's columns:
// the Columns button's menu, the column header's menu and the Set columns
// dialog. They change the grid and the stored preferences through the
// actions given. UI thread only.
#pragma once

#include <QDialog>
#include <QMenu>

#include <functional>

#include "ledger/register/register_column_prefs.h"
#include "ui/register/grid/register_columns.h"

class QListWidget;

namespace pv {

class RegisterGrid;

struct RegisterColumnActions {
  std::function<RegisterColumnPrefs()> prefs{};
  std::function<void(RegisterField field, bool show)> setShown{};  // the grid and the preference
  std::function<void(bool fit)> setFitColumns{};
  std::function<void()> resetColumns{};
};

// A menu that stays open while its check items are toggled.
class StayOpenMenu final : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// One check item per user column in table order, a divider, "Fit columns
// to window" and "Reset columns".
void fillColumnsMenu(QMenu& menu, const RegisterColumnActions& actions);

// "Auto fit", "Hide column", "Set columns", a divider and "Fit columns to
// window" for the column under the pointer.
void fillHeaderMenu(QMenu& menu, RegisterField field, RegisterGrid& grid, const RegisterColumnActions& actions);

// "Set columns": a list of the user columns in the grid's current order;
// ticking shows, unticking hides, at once.
class RegisterSetColumnsDialog final : public QDialog {
 public:
  RegisterSetColumnsDialog(RegisterGrid& grid, RegisterColumnActions actions, QWidget* parent = nullptr);

 private:
  void fill();

  RegisterGrid& grid_;
  RegisterColumnActions actions_;
  QListWidget* list_ = nullptr;
};

}  // namespace pv
