#include "ui/accounts/form/manage_groups_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <variant>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/account_groups_table.h"
#include "ledger/editing/account_groups_editor.h"
#include "ui/accounts/groups/group_dialogs.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

namespace {

QToolButton* smallButton(QWidget* parent, const QString& name, AppIcon icon, const QString& label) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, QPalette::ButtonText));
  button->setToolTip(label);
  button->setAccessibleName(label);
  button->setAutoRaise(true);
  return button;
}

// A failed write shows one failure bar over the dialog's window; `done`
// hears a written one.
void reportFailure(QWidget* owner, QFuture<GroupEditResult> write, std::function<void(const GroupEdited&)> done = {}) {
  QPointer<QWidget> at = owner;
  whenFinished(std::move(write), [at, done = std::move(done)](const QFuture<GroupEditResult>& ended) {
    QWidget* const dialog = at.data();
    const std::optional<QString> message = groupEditFailure(ended);
    if (!message.has_value()) {
      if (done && dialog != nullptr) done(std::get<GroupEdited>(ended.result()));
      return;
    }
    if (dialog == nullptr) return;
    QWidget* const over = dialog->parentWidget() != nullptr ? dialog->parentWidget() : dialog;
    if (SnackBarHost* host = nearestSnackBarHost(over)) showFailureSnackBarOnce(*host, *message);
  });
}

}  // namespace

ManageGroupsDialog::ManageGroupsDialog(StateContainer& container, std::function<void(qint64)> onPick, QWidget* parent)
    : QDialog(parent), container_(container), onPick_(std::move(onPick)), name_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("manage-groups-dialog"));
  setWindowTitle(QStringLiteral("Manage account groups"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(360);
  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Manage account groups"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("manage-groups-list"));
  scroll->setFixedHeight(240);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget;
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(list_);
  column->addWidget(scroll);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  auto* adding = new QHBoxLayout;
  name_->setObjectName(QStringLiteral("manage-groups-new-name"));
  name_->setPlaceholderText(QStringLiteral("New group name"));
  name_->setAccessibleName(QStringLiteral("New group name"));
  adding->addWidget(name_, 1);
  auto* plus = smallButton(this, QStringLiteral("manage-groups-add"), AppIcon::add, QStringLiteral("New group"));
  adding->addWidget(plus);
  column->addLayout(adding);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("manage-groups-close"));
  close->setAutoDefault(false);
  column->addWidget(close, 0, Qt::AlignRight);
  QObject::connect(plus, &QToolButton::clicked, this, [this] { add(); });
  QObject::connect(name_, &QLineEdit::returnPressed, this, [this] { add(); });
  QObject::connect(close, &QPushButton::clicked, this, &QDialog::accept);
  container_.observe(this, accountGroupsStreamProvider, [this](const auto&) { showGroups(); });
  showGroups();
}

ManageGroupsDialog::~ManageGroupsDialog() = default;

void ManageGroupsDialog::showGroups() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AsyncValue<std::vector<AccountGroup>> groups = container_.read(accountGroupsStreamProvider);
  if (groups.isLoading()) {
    auto* spinner = new QProgressBar(list_);
    spinner->setObjectName(QStringLiteral("manage-groups-loading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    rows_->addWidget(spinner, 0, Qt::AlignCenter);
    return;
  }
  if (const AsyncError* error = groups.errorOrNull()) {
    auto* text = plainLabel(errorText(error->error), list_);
    text->setObjectName(QStringLiteral("manage-groups-error"));
    text->setWordWrap(true);
    rows_->addWidget(text);
    return;
  }
  AppDatabase* db = container_.read(databaseProvider);
  for (const AccountGroup& group : groups.value()) {
    auto* row = new QWidget(list_);
    row->setObjectName(QStringLiteral("manage-group-row-%1").arg(group.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 0, 0, 0);
    auto* pick = new QPushButton(group.name, row);
    pick->setObjectName(QStringLiteral("manage-group-%1").arg(group.id));
    pick->setFlat(true);
    pick->setAutoDefault(false);
    pick->setStyleSheet(QStringLiteral("text-align: left;"));
    line->addWidget(pick, 1);
    auto* rename = smallButton(row, QStringLiteral("manage-group-rename-%1").arg(group.id), AppIcon::edit,
                               QStringLiteral("Rename"));
    auto* remove = smallButton(row, QStringLiteral("manage-group-delete-%1").arg(group.id), AppIcon::delete_,
                               QStringLiteral("Delete"));
    line->addWidget(rename);
    line->addWidget(remove);
    rows_->addWidget(row);
    const qint64 id = group.id;
    QObject::connect(pick, &QPushButton::clicked, this, [this, id] {
      if (onPick_) onPick_(id);
      accept();
    });
    QObject::connect(rename, &QToolButton::clicked, this, [this, db, id, name = group.name] {
      whenFinished(this, askGroupName(this, QStringLiteral("Rename group"), QStringLiteral("Save"), name),
                   [this, db, id](const QFuture<std::optional<QString>>& asked) {
                     const std::optional<QString> text = asked.result();
                     if (db == nullptr || !text.has_value() || text->isEmpty()) return;
                     reportFailure(this, AccountGroupsEditor(*db).rename(id, *text));
                   });
    });
    QObject::connect(remove, &QToolButton::clicked, this, [this, db, id] {
      if (db != nullptr) reportFailure(this, AccountGroupsEditor(*db).remove(id));
    });
  }
  rows_->addStretch(1);
}

void ManageGroupsDialog::add() {
  const QString name = name_->text().trimmed();
  AppDatabase* db = container_.read(databaseProvider);
  if (name.isEmpty() || db == nullptr) return;
  name_->clear();
  reportFailure(this, AccountGroupsEditor(*db).create(name), [this](const GroupEdited& added) {
    if (onPick_ && added.groupId.has_value()) onPick_(*added.groupId);
  });
}

}  // namespace pv
