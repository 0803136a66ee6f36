#include "ui/accounts/groups/group_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "database/tables/account_groups_table.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

template <class T>
struct Answer {
  std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
  Answer() { promise->start(); }
};

// The dialog, deleted when closed; `finish` gives the answer once.
QDialog* dialogOver(QWidget* parent, const QString& name, const QString& title) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}

QPushButton* groupButton(QWidget* parent, const QString& name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

QFuture<std::optional<QString>> askGroupName(QWidget* parent, const QString& title, const QString& action,
                                             const QString& initial) {
  Answer<std::optional<QString>> answer;
  QDialog* dialog = dialogOver(parent, QStringLiteral("group-name-dialog"), title);
  auto* column = new QVBoxLayout(dialog);
  auto* heading = plainLabel(title, dialog);
  heading->setObjectName(QStringLiteral("group-name-title"));
  column->addWidget(heading);
  auto* field = new QLineEdit(initial.left(100), dialog);
  field->setObjectName(QStringLiteral("group-name-field"));
  field->setPlaceholderText(QStringLiteral("Group name"));
  field->setAccessibleName(QStringLiteral("Group name"));
  field->setMaxLength(100);
  column->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = groupButton(dialog, QStringLiteral("group-name-cancel"), QStringLiteral("Cancel"));
  auto* confirm = groupButton(dialog, QStringLiteral("group-name-action"), action);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  auto refresh = [field, confirm] { confirm->setEnabled(!field->text().trimmed().isEmpty()); };
  refresh();
  auto result = std::make_shared<std::optional<QString>>();
  auto submit = [dialog, field, result] {
    const QString name = field->text().trimmed();
    if (name.isEmpty()) return;
    *result = name;
    dialog->accept();
  };
  QObject::connect(field, &QLineEdit::textChanged, dialog, refresh);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
  QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise = answer.promise, result](int) {
    promise->addResult(*result);
    promise->finish();
  });
  dialog->open();
  field->setFocus();
  return answer.promise->future();
}

QFuture<bool> askDeleteGroup(QWidget* parent, const QString& question) {
  Answer<bool> answer;
  QDialog* dialog = dialogOver(parent, QStringLiteral("delete-group-dialog"), QStringLiteral("Delete group"));
  auto* column = new QVBoxLayout(dialog);
  auto* text = plainLabel(question, dialog);
  text->setObjectName(QStringLiteral("delete-group-question"));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = groupButton(dialog, QStringLiteral("delete-group-cancel"), QStringLiteral("Cancel"));
  auto* confirm = groupButton(dialog, QStringLiteral("delete-group-confirm"), QStringLiteral("Delete group"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise = answer.promise](int code) {
    promise->addResult(code == QDialog::Accepted);
    promise->finish();
  });
  dialog->open();
  return answer.promise->future();
}

QFuture<std::optional<qint64>> askMoveToGroup(QWidget* parent, std::span<const AccountGroup> groups,
                                              std::optional<qint64> current) {
  Answer<std::optional<qint64>> answer;
  QDialog* dialog = dialogOver(parent, QStringLiteral("move-to-group-dialog"), QStringLiteral("Move to group\u2026"));
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(new QLabel(QStringLiteral("Move to group\u2026"), dialog));
  auto result = std::make_shared<std::optional<qint64>>();
  auto choice = [&](const QString& name, const QString& text, qint64 id, bool selected) {
    auto* option = groupButton(dialog, name, text);
    option->setCheckable(true);
    option->setChecked(selected);
    option->setFlat(true);
    QObject::connect(option, &QPushButton::clicked, dialog, [dialog, result, id] {
      *result = id;
      dialog->accept();
    });
    column->addWidget(option);
  };
  for (const AccountGroup& group : groups) {
    choice(QStringLiteral("move-to-group-%1").arg(group.id), group.name, group.id, current == group.id);
  }
  choice(QStringLiteral("move-to-group-other"), QStringLiteral("Other accounts"), -1, !current.has_value());
  auto* cancel = groupButton(dialog, QStringLiteral("move-to-group-cancel"), QStringLiteral("Cancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  column->addWidget(cancel, 0, Qt::AlignRight);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise = answer.promise, result](int) {
    promise->addResult(*result);
    promise->finish();
  });
  dialog->open();
  return answer.promise->future();
}

}  // namespace pv
