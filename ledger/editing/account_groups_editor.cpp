#include "ledger/editing/account_groups_editor.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "core/resilience.h"
#include "database/access/accounts/account_groups.h"
#include "database/access/accounts/accounts.h"
#include "database/database.h"
#include "database/tables/accounts_table.h"
#include "database/edit_write.h"

namespace pv {

namespace {

GroupEditResult failedEdit(const std::exception_ptr& failure) {
  return GroupEditFailed{classifyFault(failure).message()};
}

template <class Body>
QFuture<GroupEditResult> edit(AppDatabase& db, Body body) {
  return writeOrRefuse<GroupEditResult>(db, std::move(body), failedEdit);
}

}  // namespace

std::vector<qint64> idsWithMovedBefore(std::vector<qint64> ids, qint64 moved, std::optional<qint64> before) {
  std::erase(ids, moved);
  const auto at = before.has_value() ? std::find(ids.begin(), ids.end(), *before) : ids.end();
  ids.insert(at, moved);
  return ids;
}

GroupMenuMoves groupMenuMoves(const std::vector<qint64>& groupIds, qint64 groupId) {
  GroupMenuMoves moves;
  const auto found = std::find(groupIds.begin(), groupIds.end(), groupId);
  if (found == groupIds.end()) return moves;
  const auto i = static_cast<std::size_t>(found - groupIds.begin());
  if (i > 0) moves.up = std::optional<qint64>(groupIds[i - 1]);
  if (i + 1 < groupIds.size()) {
    moves.down = i + 2 < groupIds.size() ? std::optional<qint64>(groupIds[i + 2]) : std::optional<qint64>();
  }
  return moves;
}

std::optional<QString> groupEditFailure(const QFuture<GroupEditResult>& done) {
  try {
    const GroupEditResult result = done.result();
    if (const auto* failed = std::get_if<GroupEditFailed>(&result)) return failed->message;
    return std::nullopt;
  } catch (...) {
    return classifyFault(std::current_exception()).message();
  }
}

QFuture<GroupEditResult> AccountGroupsEditor::create(QString name, std::optional<std::vector<qint64>> order) {
  AppDatabase* db = &db_;
  return edit(db_, [db, name = std::move(name), order = std::move(order)](TransactionContext& tx) {
    const qint64 id = addAccountGroup(*db, tx, name);
    if (order.has_value()) {
      std::vector<qint64> ids = *order;
      ids.push_back(id);
      reorderGroups(*db, tx, ids);
    }
    return GroupEditResult(GroupEdited{id});
  });
}

QFuture<GroupEditResult> AccountGroupsEditor::rename(qint64 groupId, QString name) {
  AppDatabase* db = &db_;
  return edit(db_, [db, groupId, name = std::move(name)](TransactionContext& tx) {
    (void)renameAccountGroup(*db, tx, groupId, name);
    return GroupEditResult(GroupEdited{});
  });
}

QFuture<GroupEditResult> AccountGroupsEditor::remove(qint64 groupId) {
  AppDatabase* db = &db_;
  return edit(db_, [db, groupId](TransactionContext& tx) {
    (void)deleteAccountGroup(*db, tx, groupId);
    return GroupEditResult(GroupEdited{});
  });
}

QFuture<GroupEditResult> AccountGroupsEditor::moveGroup(std::vector<qint64> groupIds, qint64 groupId,
                                                        std::optional<qint64> beforeGroupId) {
  AppDatabase* db = &db_;
  return edit(db_, [db, ids = idsWithMovedBefore(std::move(groupIds), groupId, beforeGroupId)](TransactionContext& tx) {
    reorderGroups(*db, tx, ids);
    return GroupEditResult(GroupEdited{});
  });
}

QFuture<GroupEditResult> AccountGroupsEditor::dropAccount(const Account& account, std::optional<qint64> groupId,
                                                          std::vector<qint64> sectionIds,
                                                          std::optional<qint64> beforeAccountId) {
  AppDatabase* db = &db_;
  const bool regroup = account.groupId != groupId;
  return edit(db_, [db, id = account.id, groupId, regroup,
                    ids = idsWithMovedBefore(std::move(sectionIds), account.id, beforeAccountId)](TransactionContext& tx) {
    if (regroup) setAccountGroup(*db, tx, id, groupId);
    reorderAccounts(*db, tx, ids);
    return GroupEditResult(GroupEdited{});
  });
}

QFuture<GroupEditResult> AccountGroupsEditor::moveToGroup(const Account& account, std::optional<qint64> groupId,
                                                          const std::vector<Account>& accounts, bool nameOrder) {
  std::vector<qint64> ids;
  for (const Account& a : accounts) {
    if (a.id != account.id && a.groupId == groupId) ids.push_back(a.id);
  }
  ids.push_back(account.id);
  AppDatabase* db = &db_;
  return edit(db_, [db, id = account.id, groupId, ids = std::move(ids), reorder = !nameOrder](TransactionContext& tx) {
    setAccountGroup(*db, tx, id, groupId);
    if (reorder) reorderAccounts(*db, tx, ids);
    return GroupEditResult(GroupEdited{});
  });
}

}  // namespace pv
