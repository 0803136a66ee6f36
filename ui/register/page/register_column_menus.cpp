#include "ui/register/page/register_column_menus.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/register/grid/register_grid.h"
#include "ui/register/page/register_icons.h"

namespace pv {

namespace {

QString titleOf(const RegisterColumn& column) { return QString::fromLatin1(column.title); }

bool shown(const RegisterColumnActions& actions, const RegisterColumn& column) {
  return !(actions.prefs ? actions.prefs() : RegisterColumnPrefs{})
              .hidden(QString::fromLatin1(column.name), column.hiddenByDefault);
}

}  // namespace

void StayOpenMenu::mouseReleaseEvent(QMouseEvent* event) {
  QAction* action = activeAction();
  if (action != nullptr && action->isCheckable() && action->isEnabled()) {
    action->trigger();
    return;
  }
  QMenu::mouseReleaseEvent(event);
}

void StayOpenMenu::keyPressEvent(QKeyEvent* event) {
  QAction* action = activeAction();
  const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (confirm && action != nullptr && action->isCheckable() && action->isEnabled()) {
    action->trigger();
    return;
  }
  QMenu::keyPressEvent(event);
}

void fillColumnsMenu(QMenu& menu, const RegisterColumnActions& actions) {
  menu.clear();
  for (const RegisterColumn& column : registerColumns()) {
    if (!column.userColumn) continue;
    QAction* item = menu.addAction(titleOf(column));
    item->setObjectName(QStringLiteral("register-columns-") + QString::fromLatin1(column.name));
    item->setCheckable(true);
    item->setChecked(shown(actions, column));
    QObject::connect(item, &QAction::toggled, &menu, [actions, field = column.field](bool on) {
      if (actions.setShown) actions.setShown(field, on);
    });
  }
  menu.addSeparator();
  QAction* fit = menu.addAction(QStringLiteral("Fit columns to window"));
  fit->setObjectName(QStringLiteral("register-columns-fit"));
  fit->setCheckable(true);
  fit->setChecked(actions.prefs && actions.prefs().fitColumnsToWindow);
  QObject::connect(fit, &QAction::toggled, &menu, [actions](bool on) {
    if (actions.setFitColumns) actions.setFitColumns(on);
  });
  QAction* reset = menu.addAction(registerIcon(RegisterIcon::restart, menu.palette().color(QPalette::Text)),
                                  QStringLiteral("Reset columns"));
  reset->setObjectName(QStringLiteral("register-columns-reset"));
  QObject::connect(reset, &QAction::triggered, &menu, [actions] {
    if (actions.resetColumns) actions.resetColumns();
  });
}

void fillHeaderMenu(QMenu& menu, RegisterField field, RegisterGrid& grid, const RegisterColumnActions& actions) {
  menu.clear();
  QPointer<RegisterGrid> alive(&grid);
  QAction* autoFit = menu.addAction(QStringLiteral("Auto fit"));
  autoFit->setObjectName(QStringLiteral("register-header-auto-fit"));
  QObject::connect(autoFit, &QAction::triggered, &menu, [alive, field] {
    if (RegisterGrid* live = alive.data()) live->autoFitColumn(field);
  });
  QAction* hide = menu.addAction(QStringLiteral("Hide column"));
  hide->setObjectName(QStringLiteral("register-header-hide"));
  QObject::connect(hide, &QAction::triggered, &menu, [alive, field, actions] {
    if (!alive) return;
    alive->setColumnHidden(field, true);
    if (registerColumn(field).userColumn && actions.setShown) actions.setShown(field, false);
  });
  QAction* setColumns = menu.addAction(QStringLiteral("Set columns"));
  setColumns->setObjectName(QStringLiteral("register-header-set-columns"));
  QObject::connect(setColumns, &QAction::triggered, &menu, [alive, actions] {
    if (!alive) return;
    auto* dialog = new RegisterSetColumnsDialog(*alive, actions, alive->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  });
  menu.addSeparator();
  QAction* fit = menu.addAction(QStringLiteral("Fit columns to window"));
  fit->setObjectName(QStringLiteral("register-header-fit"));
  fit->setCheckable(true);
  const bool fitting = actions.prefs && actions.prefs().fitColumnsToWindow;
  fit->setChecked(fitting);
  QObject::connect(fit, &QAction::triggered, &menu, [actions, fitting] {
    if (actions.setFitColumns) actions.setFitColumns(!fitting);
  });
}

RegisterSetColumnsDialog::RegisterSetColumnsDialog(RegisterGrid& grid, RegisterColumnActions actions,
                                                   QWidget* parent)
    : QDialog(parent), grid_(grid), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("register-set-columns-dialog"));
  setWindowTitle(QStringLiteral("Set columns"));
  auto* column = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("register-set-columns-list"));
  list_->setFixedWidth(280);
  column->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  fill();
  QObject::connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const auto field = static_cast<RegisterField>(item->data(Qt::UserRole).toInt());
    const bool on = item->checkState() == Qt::Checked;
    grid_.setColumnHidden(field, !on);
    if (actions_.setShown) actions_.setShown(field, on);
  });
}

void RegisterSetColumnsDialog::fill() {
  const QSignalBlocker quiet(list_);
  list_->clear();
  const QHeaderView& header = *grid_.view().horizontalHeader();
  for (int visual = 0; visual < header.count(); ++visual) {
    const std::optional<RegisterField> field = fieldAt(header.logicalIndex(visual));
    if (!field || !registerColumn(*field).userColumn) continue;
    auto* item = new QListWidgetItem(titleOf(registerColumn(*field)), list_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(grid_.columnHidden(*field) ? Qt::Unchecked : Qt::Checked);
    item->setData(Qt::UserRole, static_cast<int>(*field));
  }
}

}  // namespace pv
