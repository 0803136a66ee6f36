// What the accounts page does to account groups and to the order of
// accounts while grouped by group: create, rename, delete and reorder
// groups, and move accounts by dialog or by drop. Each operation asks where
// needed, then hands the write to the groups' editor and lets the watch
// streams redraw the page; a failure shows one failure bar. Made afresh at
// every build of the page. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/editing/account_groups_editor.h"

namespace pv {

class AppDatabase;

class GroupOps final : public std::enable_shared_from_this<GroupOps> {
 public:
  GroupOps(StateContainer& container, QWidget* page, AppDatabase* db, std::shared_ptr<const AccountsLedger> ledger,
           bool nameOrder);

  void newGroup();
  // The menu button of a group section's header; null for one without.
  QWidget* headerMenu(QWidget* parent, const AccountSection& section);
  void moveGroup(const AccountGroup& group, std::optional<qint64> beforeGroupId);
  void moveAccount(const Account& account, const AccountSection& target, std::optional<qint64> beforeAccountId);
  void moveToGroupDialog(const Account& account);
  void rename(const AccountGroup& group);
  void remove(const AccountGroup& group);

 private:
  [[nodiscard]] std::vector<qint64> groupIds() const;
  void run(QFuture<GroupEditResult> write);

  StateContainer& container_;
  QPointer<QWidget> page_;
  AppDatabase* db_;
  std::shared_ptr<const AccountsLedger> ledger_;
  bool nameOrder_;
};

}  // namespace pv
