#include "ui/register/page/register_toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/pill_button.h"
#include "ui/foundation/design/rounded_label.h"
#include "ui/register/page/register_account_picker.h"
#include "ui/register/page/register_column_menus.h"
#include "ui/register/page/register_icons.h"

namespace pv {

namespace {

struct ToolbarStateChoice {
  const char* text;
  TransactionState state;
};
constexpr ToolbarStateChoice kToolbarStates[] = {{"Uncleared", TransactionState::uncleared},
                                                 {"Cleared", TransactionState::cleared},
                                                 {"Reconciled", TransactionState::reconciled}};

struct ExportChoice {
  const char* text;
  const char* format;
};
constexpr ExportChoice kExports[] = {{"CSV", "csv"}, {"TXT", "txt"}, {"HTML", "html"}, {"QIF", "qif"}};

// Runs the command when there is one.
template <class F, class... A>
void runToolbarCommand(const F& command, A&&... args) {
  if (command) command(std::forward<A>(args)...);
}

QIcon toolbarIcon(const QWidget* parent, RegisterIcon which) {
  return registerIcon(which, parent->palette().color(QPalette::ButtonText));
}

QPushButton* toolbarButton(QWidget* parent, const char* name, const QString& text, RegisterIcon which,
                           const std::function<void()>& command, bool filled = false) {
  auto* b = new QPushButton(toolbarIcon(parent, which), text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setDefault(filled);
  QObject::connect(b, &QPushButton::clicked, parent, [command] { runToolbarCommand(command); });
  return b;
}

void addStateItems(QMenu* menu, const RegisterCommands& commands) {
  for (const ToolbarStateChoice& choice : kToolbarStates) {
    QObject::connect(menu->addAction(QString::fromLatin1(choice.text)), &QAction::triggered, menu,
                     [command = commands.setState, state = choice.state] { runToolbarCommand(command, state); });
  }
}

void addExportItems(QMenu* menu, const RegisterCommands& commands) {
  for (const ExportChoice& choice : kExports) {
    QObject::connect(menu->addAction(QString::fromLatin1(choice.text)), &QAction::triggered, menu,
                     [command = commands.exportAs, format = QString::fromLatin1(choice.format)] {
                       runToolbarCommand(command, format);
                     });
  }
}

// An outlined drop-down: square, since the button is lower than its ends
// would need to be round.
QToolButton* dropDown(QWidget* parent, const char* name, const QString& text, RegisterIcon which,
                      const QString& tip, bool outlined = true) {
  auto* b = new PillButton(PillButton::Shape{.radius = 0, .paddingX = 14, .paddingY = 6}, parent);
  b->setOutlined(outlined);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setIcon(toolbarIcon(parent, which));
  b->setToolTip(tip);
  b->setPopupMode(QToolButton::InstantPopup);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setMenu(new QMenu(b));
  return b;
}

}  // namespace

RegisterToolbar::RegisterToolbar(RegisterCommands commands, QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)) {
  setObjectName(QStringLiteral("register-toolbar"));
  auto* flow = new FlowLayout(8, 6, this);
  flow->setContentsMargins(12, 8, 12, 8);
  flow->addWidget(
      toolbarButton(this, "register-new", QStringLiteral("New"), RegisterIcon::add, commands_.newTransaction, true));
  flow->addWidget(toolbarButton(this, "register-edit", QStringLiteral("Edit"), RegisterIcon::edit, commands_.edit));
  flow->addWidget(
      toolbarButton(this, "register-duplicate", QStringLiteral("Duplicate"), RegisterIcon::copy, commands_.duplicate));
  flow->addWidget(toolbarButton(this, "register-add-to-schedule", QStringLiteral("Add to schedule…"),
                                RegisterIcon::repeat, commands_.addToSchedule));
  flow->addWidget(
      toolbarButton(this, "register-delete", QStringLiteral("Delete"), RegisterIcon::remove, commands_.remove));
  goTo_ = toolbarButton(this, "register-go-to-account", QStringLiteral("Go to account"), RegisterIcon::openInNew,
                        commands_.goToAccount);
  setCanGoToAccount(commands_.canGoToAccount);
  flow->addWidget(goTo_);
  QPushButton* split = toolbarButton(this, "register-split-bill", QStringLiteral("Split bill"), RegisterIcon::split,
                                     commands_.splitBill);
  split->setToolTip(QStringLiteral("Split with friends — free, no account needed"));
  flow->addWidget(split);
  flow->addWidget(toolbarButton(this, "register-reconcile", QStringLiteral("Reconcile"), RegisterIcon::checklist,
                                commands_.reconcile));
  QToolButton* state = dropDown(this, "register-set-state", QStringLiteral("Set state"), RegisterIcon::flag,
                                QStringLiteral("Set cleared state"));
  addStateItems(state->menu(), commands_);
  flow->addWidget(state);
  QToolButton* exporting = dropDown(this, "register-export", QStringLiteral("Export"), RegisterIcon::share,
                                    QStringLiteral("Export register"));
  addExportItems(exporting->menu(), commands_);
  flow->addWidget(exporting);
  QToolButton* columns = dropDown(this, "register-columns", QStringLiteral("Columns"), RegisterIcon::columns,
                                 QStringLiteral("Columns"), false);
  auto* columnsMenu = new StayOpenMenu(columns);
  columnsMenu->setObjectName(QStringLiteral("register-columns-menu"));
  delete columns->menu();
  columns->setMenu(columnsMenu);
  QObject::connect(columnsMenu, &QMenu::aboutToShow, this,
                   [this, columnsMenu] { runToolbarCommand(commands_.fillColumnsMenu, *columnsMenu); });
  flow->addWidget(columns);
  flow->addWidget(toolbarButton(this, "register-print", QStringLiteral("Print"), RegisterIcon::print, commands_.print));
  auto* bothSides = new QCheckBox(QStringLiteral("Both sides"), this);
  bothSides->setObjectName(QStringLiteral("register-both-sides"));
  bothSides->setAccessibleName(QStringLiteral("Both sides"));
  bothSides->setChecked(commands_.bothSides);
  QObject::connect(bothSides, &QCheckBox::toggled, this,
                   [this](bool on) { runToolbarCommand(commands_.setBothSides, on); });
  flow->addWidget(bothSides);
}

PhoneRegisterHeader::PhoneRegisterHeader(RegisterCommands commands, const std::vector<Account>& accounts,
                                         qint64 shown, bool filtersOpen, std::function<void(qint64)> chosen,
                                         QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)) {
  setObjectName(QStringLiteral("register-compact-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);
  auto* picker = new ElidingComboBox(this);
  picker->setObjectName(QStringLiteral("register-account-picker"));
  picker->setToolTip(QStringLiteral("Account"));
  picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  picker->setMinimumContentsLength(4);
  picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (const Account& account : accounts) picker->addItem(account.name, QVariant::fromValue(account.id));
  picker->setCurrentIndex(picker->findData(QVariant::fromValue(shown)));
  QObject::connect(picker, &QComboBox::activated, this, [picker, chosen = std::move(chosen)](int index) {
    if (chosen) chosen(picker->itemData(index).toLongLong());
  });
  row->addWidget(picker, 1);
  row->addWidget(
      toolbarButton(this, "register-new", QStringLiteral("New"), RegisterIcon::add, commands_.newTransaction, true));

  filters_ = new QToolButton(this);
  filters_->setObjectName(QStringLiteral("register-filters-toggle"));
  filters_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  QObject::connect(filters_, &QToolButton::clicked, this, [this] { runToolbarCommand(commands_.toggleFilters); });
  badge_ = RoundedLabel::badge(filters_);
  badge_->setObjectName(QStringLiteral("register-filters-badge"));
  badge_->setMinimumSize(16, 16);
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setFilterState(filtersOpen, 0);
  row->addWidget(filters_);

  auto* more = new QToolButton(this);
  more->setObjectName(QStringLiteral("register-more-actions"));
  more->setIcon(toolbarIcon(this, RegisterIcon::moreVertical));
  more->setToolTip(QStringLiteral("More actions"));
  more->setAccessibleName(QStringLiteral("More actions"));
  more->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(more);
  const auto item = [this, menu](const char* text, const std::function<void()>& command) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    QObject::connect(action, &QAction::triggered, this, [command] { runToolbarCommand(command); });
    return action;
  };
  item("Edit", commands_.edit);
  item("Duplicate", commands_.duplicate);
  item("Add to schedule…", commands_.addToSchedule);
  item("Delete", commands_.remove);
  goTo_ = item("Go to account", commands_.goToAccount);
  goTo_->setObjectName(QStringLiteral("register-more-go-to-account"));
  goTo_->setEnabled(commands_.canGoToAccount);
  item("Split bill", commands_.splitBill);
  item("Reconcile", commands_.reconcile);
  addStateItems(menu->addMenu(QStringLiteral("Set state")), commands_);
  QAction* bothSides = menu->addAction(QStringLiteral("Both sides"));
  bothSides->setCheckable(true);
  bothSides->setChecked(commands_.bothSides);
  QObject::connect(bothSides, &QAction::toggled, this,
                   [this](bool on) { runToolbarCommand(commands_.setBothSides, on); });
  addExportItems(menu->addMenu(QStringLiteral("Export")), commands_);
  item("Print", commands_.print);
  more->setMenu(menu);
  row->addWidget(more);
}

void RegisterToolbar::setCanGoToAccount(bool can) {
  goTo_->setEnabled(can);
  goTo_->setToolTip(can ? QString() : QStringLiteral("Select a transfer row first."));
}

void PhoneRegisterHeader::setCanGoToAccount(bool can) { goTo_->setEnabled(can); }

void PhoneRegisterHeader::setFilterState(bool open, int activeFilters) {
  const QString text = open ? QStringLiteral("Hide filters") : QStringLiteral("Show filters");
  filters_->setIcon(toolbarIcon(this, open ? RegisterIcon::filterOff : RegisterIcon::filterList));
  filters_->setToolTip(text);
  filters_->setAccessibleName(text);
  badge_->setText(QString::number(activeFilters));
  badge_->adjustSize();
  badge_->move(filters_->width() - badge_->width(), 0);
  badge_->setVisible(activeFilters > 0);
}

}  // namespace pv
