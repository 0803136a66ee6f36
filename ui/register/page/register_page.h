// The Register section of the main window: the account it shows (the one
// chosen, else the default), the account picker, the grid of the account's
// lines and the lines under it that sum up the selection and the balance.
// Holds no state of its own: everything comes from the state graph.
// UI thread only.
#pragma once

#include <QWidget>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "database/tables/accounts_table.h"
#include "database/access/register/register_sort.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_sort_cache.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace pv {

struct AppTheme;
class PhoneRegisterHeader;
class RegisterAccountPicker;
struct RegisterColumnActions;
struct RegisterKeyActions;
class RegisterKeyMap;
class RegisterPendingSelection;
class RegisterResultLine;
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

 protected:
  void resizeEvent(QResizeEvent* event) override;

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
  QStackedWidget* gridArea_ = nullptr;
  RegisterGrid* grid_ = nullptr;
  QLabel* gridMessage_ = nullptr;
  RegisterResultLine* resultLine_ = nullptr;
  QLabel* selectionStatus_ = nullptr;
  RegisterSummaryBar* summaryBar_ = nullptr;
  QWidget* gridError_ = nullptr;
  RegisterKeyMap* keys_ = nullptr;
  std::unique_ptr<RegisterPendingSelection> pending_;
  RegisterSelectionFigures figures_;
  bool focusSearchOnOpen_ = false;  // the compact search bar takes the focus once it shows
  RegisterSortCache sortedRows_;
  bool userSorted_ = false;        // a header was clicked since the account's first load
  bool sortedJustNow_ = false;     // a header sort waits for its scroll to the sorted end
  bool waitingForSavedSort_ = false;
  std::map<RegisterField, int> rememberedWidths_;  // taken when fitting was switched on
  int columnResetGeneration_ = 0;
  std::vector<StateSubscription> accountWatches_;
  bool viewChangePending_ = false;
  bool refreshPending_ = false;
};

}  // namespace pv
