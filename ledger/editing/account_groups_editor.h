// What the accounts page and the account form do to account groups and to
// the order of accounts while grouped by group: create, rename, delete and
// reorder groups, and move accounts by dialog or by drop. Each operation
// writes in one transaction and answers with one result; the watch streams
// redraw the screens. Any thread; the futures finish on the worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace pv {

class AppDatabase;
struct Account;

// `ids` without `moved`, then `moved` put before `before`, or last when
// `before` is none or not in the list.
[[nodiscard]] std::vector<qint64> idsWithMovedBefore(std::vector<qint64> ids, qint64 moved,
                                                     std::optional<qint64> before);

// The header menu's moves for the group at `index` of `groupIds`: up goes
// before the previous group; down before the group after the next one, or
// to the end. None where the entry is disabled (first / last).
struct GroupMenuMoves {
  std::optional<std::optional<qint64>> up{};
  std::optional<std::optional<qint64>> down{};
};
[[nodiscard]] GroupMenuMoves groupMenuMoves(const std::vector<qint64>& groupIds, qint64 groupId);

struct GroupEdited {
  std::optional<qint64> groupId{};  // the new group's, after a create
};
// Nothing was written; `message` is the fault's one line.
struct GroupEditFailed {
  QString message;
};
using GroupEditResult = std::variant<GroupEdited, GroupEditFailed>;

// The failure's line of a finished edit (a closed document's too); none
// when it was written.
[[nodiscard]] std::optional<QString> groupEditFailure(const QFuture<GroupEditResult>& done);

class AccountGroupsEditor {
 public:
  // `db` outlives the editor.
  explicit AccountGroupsEditor(AppDatabase& db) : db_(db) {}

  // A new group named `name` (trimmed by the caller); with `order` (the
  // groups' ids as shown), it goes last in it.
  [[nodiscard]] QFuture<GroupEditResult> create(QString name, std::optional<std::vector<qint64>> order = {});
  [[nodiscard]] QFuture<GroupEditResult> rename(qint64 groupId, QString name);
  // The group's accounts go to "Other accounts".
  [[nodiscard]] QFuture<GroupEditResult> remove(qint64 groupId);
  // `groupIds` as shown, with `groupId` put before `beforeGroupId` (last
  // when none).
  [[nodiscard]] QFuture<GroupEditResult> moveGroup(std::vector<qint64> groupIds, qint64 groupId,
                                                   std::optional<qint64> beforeGroupId);
  // A drop: `account` into the section of `groupId` holding `sectionIds`,
  // before `beforeAccountId` (last when none).
  [[nodiscard]] QFuture<GroupEditResult> dropAccount(const Account& account, std::optional<qint64> groupId,
                                                     std::vector<qint64> sectionIds,
                                                     std::optional<qint64> beforeAccountId);
  // The move-to-group dialog's choice: last in its new group, kept in order
  // of `accounts` unless the accounts are ordered by name.
  [[nodiscard]] QFuture<GroupEditResult> moveToGroup(const Account& account, std::optional<qint64> groupId,
                                                     const std::vector<Account>& accounts, bool nameOrder);

 private:
  AppDatabase& db_;
};

}  // namespace pv
