// The bar above the accounts list: how many accounts are listed, the search
// field and the view options, "New group", the export and print of the
// account list and the way into the trash. Below 600 pixels of its own
// width the "Available balance" chip folds into a view-options menu.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ui/foundation/lists/list_export.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace pv {

class GridPrintDialog;
class ListPrintPill;

// The save panel and print dialog over a screen; the platform's unless
// replaced.
using AccountsSavePanelMaker = std::function<SavePanel(QWidget* context)>;
extern const ComputedProvider<AccountsSavePanelMaker> accountsSavePanelProvider;
using AccountsPrintDialogMaker = std::function<std::unique_ptr<GridPrintDialog>(QWidget* context)>;
extern const ComputedProvider<AccountsPrintDialogMaker> accountsPrintDialogProvider;
// Asks "Include account numbers?" over a screen; true only for "Include".
using AccountNumbersQuestion = std::function<bool(QWidget* context)>;
extern const ComputedProvider<AccountNumbersQuestion> accountNumbersQuestionProvider;

struct AccountHeaderInputs {
  std::shared_ptr<const AccountsLedger> ledger{};  // none without accounts
  AccountGroupBy grouping = AccountGroupBy::group;
  AccountsViewPrefs prefs{};
  std::function<void(const QString&)> onSearch{};
  std::function<void()> onNewGroup{};  // none hides "New group"
  int count = 0;
};

class AccountHeader final : public QWidget {
 public:
  explicit AccountHeader(StateContainer& state, QWidget* parent = nullptr);
  ~AccountHeader() override;

  // Shows the inputs; the search field keeps what was typed into it.
  void setInputs(AccountHeaderInputs inputs);
  void setSearchText(const QString& text);
  [[nodiscard]] bool compact() const noexcept { return compact_; }

  // "txt", "csv", "qif", "xml" or "json"; any other does nothing. Every
  // account is written, whatever the page filters; a cancel says nothing,
  // a failure "Export failed: …". Never throws.
  void exportList(const QString& format);
  // Prints the list without account numbers under "Accounts". Never throws.
  void printList();
  void showTrash();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void reshape();
  void refreshControls();

  StateContainer& state_;
  AccountHeaderInputs inputs_;
  bool compact_ = false;
  QLabel* count_;
  QWidget* options_;
  QLineEdit* search_;
  QToolButton* groupBy_;
  QToolButton* sortBy_;
  QToolButton* showClosed_;
  QToolButton* hideZero_;
  QToolButton* showAvailable_;
  QToolButton* viewMenu_;
  QAction* viewAvailable_;
  QPushButton* newGroup_;
  QToolButton* export_;
  ListPrintPill* print_;
  QPushButton* trash_;
};

}  // namespace pv
