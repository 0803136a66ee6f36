#include "ui/accounts/groups/group_ops.h"

#include <QFuture>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "ui/accounts/groups/group_dialogs.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

GroupOps::GroupOps(StateContainer& container, QWidget* page, AppDatabase* db,
                   std::shared_ptr<const AccountsLedger> ledger, bool nameOrder)
    : container_(container), page_(page), db_(db), ledger_(std::move(ledger)), nameOrder_(nameOrder) {}

std::vector<qint64> GroupOps::groupIds() const {
  std::vector<qint64> ids;
  for (const AccountGroup& group : ledger_->groups) ids.push_back(group.id);
  return ids;
}

void GroupOps::run(QFuture<GroupEditResult> write) {
  QPointer<QWidget> page = page_;
  whenFinished(std::move(write), [page](const QFuture<GroupEditResult>& done) {
    const std::optional<QString> message = groupEditFailure(done);
    QWidget* const at = page.data();
    if (!message.has_value() || at == nullptr || !at->isVisible()) return;
    if (SnackBarHost* host = nearestSnackBarHost(at)) showFailureSnackBarOnce(*host, *message);
  });
}

void GroupOps::newGroup() {
  if (page_ == nullptr || db_ == nullptr) return;
  auto self = shared_from_this();
  whenFinished(page_.data(),
               askGroupName(page_, QStringLiteral("New group"), QStringLiteral("Create")),
               [self](const QFuture<std::optional<QString>>& asked) {
                 const std::optional<QString> name = asked.result();
                 if (!name.has_value()) return;
                 self->run(AccountGroupsEditor(*self->db_).create(*name, self->groupIds()));
               });
}

void GroupOps::rename(const AccountGroup& group) {
  if (page_ == nullptr || db_ == nullptr) return;
  auto self = shared_from_this();
  whenFinished(page_.data(),
               askGroupName(page_, QStringLiteral("Rename group"), QStringLiteral("Save"), group.name),
               [self, group](const QFuture<std::optional<QString>>& asked) {
                 const std::optional<QString> name = asked.result();
                 if (!name.has_value() || *name == group.name) return;
                 self->run(AccountGroupsEditor(*self->db_).rename(group.id, *name));
               });
}

void GroupOps::remove(const AccountGroup& group) {
  if (page_ == nullptr || db_ == nullptr) return;
  auto self = shared_from_this();
  const QString question = container_.read(liveCatalogueProvider)
                               ->accountsDeleteGroupQuestion(group.name, englishAccountSectionTexts().otherAccounts());
  whenFinished(page_.data(), askDeleteGroup(page_, question), [self, id = group.id](const QFuture<bool>& asked) {
    if (!asked.result()) return;
    self->run(AccountGroupsEditor(*self->db_).remove(id));
  });
}

void GroupOps::moveGroup(const AccountGroup& group, std::optional<qint64> beforeGroupId) {
  if (db_ == nullptr) return;
  run(AccountGroupsEditor(*db_).moveGroup(groupIds(), group.id, beforeGroupId));
}

void GroupOps::moveAccount(const Account& account, const AccountSection& target,
                           std::optional<qint64> beforeAccountId) {
  if (db_ == nullptr) return;
  std::vector<qint64> ids;
  for (const Account& a : target.accounts) ids.push_back(a.id);
  const std::optional<qint64> groupId =
      target.group.has_value() ? std::optional<qint64>(target.group->id) : std::nullopt;
  run(AccountGroupsEditor(*db_).dropAccount(account, groupId, std::move(ids), beforeAccountId));
}

void GroupOps::moveToGroupDialog(const Account& account) {
  if (page_ == nullptr || db_ == nullptr) return;
  auto self = shared_from_this();
  whenFinished(page_.data(), askMoveToGroup(page_, ledger_->groups, account.groupId),
               [self, account](const QFuture<std::optional<qint64>>& asked) {
                 const std::optional<qint64> chosen = asked.result();
                 if (!chosen.has_value()) return;
                 const std::optional<qint64> groupId = *chosen == -1 ? std::nullopt : std::optional<qint64>(*chosen);
                 if (groupId == account.groupId) return;
                 self->run(AccountGroupsEditor(*self->db_)
                               .moveToGroup(account, groupId, self->ledger_->accounts, self->nameOrder_));
               });
}

QWidget* GroupOps::headerMenu(QWidget* parent, const AccountSection& section) {
  if (!section.group.has_value()) return nullptr;
  const AccountGroup group = *section.group;
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("accounts-group-menu-%1").arg(group.id));
  button->setIcon(appIcon(AppIcon::more, QPalette::ButtonText));
  button->setAccessibleName(QStringLiteral("Show menu"));
  button->setToolTip(QStringLiteral("Show menu"));
  button->setAutoRaise(true);
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  const GroupMenuMoves moves = groupMenuMoves(groupIds(), group.id);
  auto self = shared_from_this();
  auto add = [&](const QString& name, const QString& text, bool enabled, std::function<void()> run) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    action->setEnabled(enabled);
    // The page may rebuild under the menu: not inside its signal.
    QObject::connect(action, &QAction::triggered, button, [button, run = std::move(run)] {
      QMetaObject::invokeMethod(button->window(), run, Qt::QueuedConnection);
    });
  };
  add(QStringLiteral("accounts-group-rename"), QStringLiteral("Rename group"), true, [self, group] { self->rename(group); });
  add(QStringLiteral("accounts-group-up"), QStringLiteral("Move group up"), moves.up.has_value(),
      [self, group, to = moves.up] { self->moveGroup(group, to.value_or(std::nullopt)); });
  add(QStringLiteral("accounts-group-down"), QStringLiteral("Move group down"), moves.down.has_value(),
      [self, group, to = moves.down] { self->moveGroup(group, to.value_or(std::nullopt)); });
  add(QStringLiteral("accounts-group-delete"), QStringLiteral("Delete group"), true, [self, group] { self->remove(group); });
  button->setMenu(menu);
  return button;
}

}  // namespace pv
