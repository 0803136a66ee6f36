// The register's commands above the grid: the wrapping toolbar of the wide
// layout and the one-row header of the narrow one. Both call the same
// commands; one left empty does nothing. UI thread only.
#pragma once

#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <vector>

#include "core/enums.h"
#include "database/tables/accounts_table.h"

class QAction;
class QComboBox;
class QPushButton;
class QMenu;
class QLabel;
class QToolButton;

namespace pv {

struct RegisterCommands {
  std::function<void()> newTransaction{};
  std::function<void()> edit{};
  std::function<void()> duplicate{};
  std::function<void()> addToSchedule{};
  std::function<void()> remove{};
  std::function<void()> splitBill{};
  std::function<void()> goToAccount{};
  bool canGoToAccount = false;  // the current row has another account
  std::function<void(TransactionState)> setState{};
  std::function<void()> reconcile{};
  std::function<void(const QString& format)> exportAs{};  // "csv", "txt", "html" or "qif"
  std::function<void()> print{};
  std::function<void(QMenu& menu)> fillColumnsMenu{};  // filled each time it opens
  std::function<void()> toggleFilters{};
  bool bothSides = false;
  std::function<void(bool)> setBothSides{};
};

class RegisterToolbar final : public QWidget {
 public:
  explicit RegisterToolbar(RegisterCommands commands, QWidget* parent = nullptr);

  // "Go to account" follows the current row.
  void setCanGoToAccount(bool can);

 private:
  RegisterCommands commands_;
  QPushButton* goTo_ = nullptr;
};

class PhoneRegisterHeader final : public QWidget {
 public:
  // `chosen` hears the account picked in its drop-down.
  PhoneRegisterHeader(RegisterCommands commands, const std::vector<Account>& accounts, qint64 shown,
                      bool filtersOpen, std::function<void(qint64)> chosen, QWidget* parent = nullptr);

  // The toggle's look for the panel's state, and its badge of active
  // filters (hidden at 0).
  void setFilterState(bool open, int activeFilters);
  void setCanGoToAccount(bool can);

 private:
  RegisterCommands commands_;
  QAction* goTo_ = nullptr;
  QToolButton* filters_ = nullptr;
  QLabel* badge_ = nullptr;
};

}  // namespace pv
