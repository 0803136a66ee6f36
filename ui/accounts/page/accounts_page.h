// The Accounts section of the main window: the accounts header above the
// grouped accounts list of every live account, with "Add account" floating
// at the bottom right. Keeps only its search text and the rows whose number
// is shown; everything else comes from the state graph. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <set>

#include "app/state/state_fwd.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class AccountHeader;
class AppDatabase;
class GroupOps;
class GroupedAccountsList;

class AccountsPage final : public QWidget {
 public:
  explicit AccountsPage(StateContainer& container, QWidget* parent = nullptr);
  ~AccountsPage() override;

  [[nodiscard]] const QString& searchText() const noexcept { return search_; }
  // Distinct accounts shown over all sections: what the header counts.
  [[nodiscard]] int visibleCount() const noexcept { return visibleCount_; }
  // The group operations of the list shown; null unless grouped by group.
  [[nodiscard]] const std::shared_ptr<GroupOps>& groupOps() const noexcept { return groupOps_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Shown { none, loading, failed, empty, accounts };

  void refreshSoon();
  void refresh();
  void showState(Shown what);
  QWidget* headerBar(QWidget* parent);
  void placeAddButton();

  StateContainer& container_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  QPushButton* add_;
  Shown shown_ = Shown::none;
  QString search_;
  int visibleCount_ = 0;
  // Accounts of `revealedIn_` whose row shows the full number; a row drawn
  // again keeps it, one shown anew starts masked.
  std::set<qint64> revealedNumbers_;
  const AppDatabase* revealedIn_ = nullptr;
  GroupedAccountsList* list_ = nullptr;
  AccountHeader* header_ = nullptr;
  QLabel* error_ = nullptr;
  bool refreshPending_ = false;
  std::shared_ptr<GroupOps> groupOps_;
};

}  // namespace pv
