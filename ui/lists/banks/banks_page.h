// The banks page: the open document's live banks by name with their details,
// adding, editing and deleting them (refused while a live account uses the
// bank), deleting every unused bank at once with an undo, and the seeding
// of an empty document from the bank catalogue the first time the page is
// shown. Messages go to the window's message area. UI thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "database/tables/banks_table.h"

class QLabel;
class QListView;
class QProgressBar;
class QStackedWidget;

namespace pv {

class BankFormDialog;
class BankListModel;
class BankRowDelegate;
class StateContainer;

class BanksPage final : public QWidget {
 public:
  // `state` outlives the page.
  explicit BanksPage(StateContainer& state, QWidget* parent = nullptr);

  // Opens the bank dialog, window-modal, on the bank or to add one.
  void openBankDialog(const std::optional<Bank>& bank);
  // The bank dialog while it is open, else null.
  [[nodiscard]] BankFormDialog* bankDialog() const noexcept { return dialog_; }
  void deleteBank(const Bank& bank);
  void deleteUnused();

  // The list, its rows and their painter.
  [[nodiscard]] QListView& list() const noexcept { return *list_; }
  [[nodiscard]] const BankListModel& model() const noexcept { return *model_; }
  [[nodiscard]] const BankRowDelegate& rows() const noexcept { return *delegate_; }

 private:
  void showBanks(const std::vector<Bank>& banks);

  StateContainer& state_;
  QStackedWidget* stack_;
  QLabel* error_;
  QLabel* count_;
  QProgressBar* seeding_;
  QStackedWidget* body_;
  BankListModel* model_;
  QListView* list_;
  BankRowDelegate* delegate_;
  BankFormDialog* dialog_ = nullptr;
};

}  // namespace pv
