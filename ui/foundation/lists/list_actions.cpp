#include "ui/foundation/lists/list_actions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPalette>

#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/list_export.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

// The wide form: a rounded outline around symbol and word.
constexpr PillButton::Shape kListPill{.radius = 20, .paddingX = 14, .paddingY = 6, .minContentHeight = 26};

// The compact form is the bare symbol.
void shapeButton(PillButton& button, Symbol symbol, const QString& word, const QString& label, bool compact) {
  button.setIcon(symbolIcon(symbol, button.palette().color(QPalette::ButtonText)));
  button.setToolTip(label);
  button.setAccessibleName(label);
  setLiteralText(button, compact ? QString() : word);
  button.setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  button.setAutoRaise(compact);
  button.setOutlined(!compact);
  button.setMenuArrowShown(true);
}

void addFormats(QMenu& menu, const std::function<void(const QString&)>& onExport) {
  for (const QString& format : exportFormats()) {
    QAction* action = addLiteralAction(menu, format.toUpper());
    action->setObjectName(QStringLiteral("export-") + format);
    QObject::connect(action, &QAction::triggered, &menu, [onExport, format] {
      if (onExport) onExport(format);
    });
  }
}

}  // namespace

bool isCompactWindow(const QWidget& widget) { return widget.window()->width() < kCompactWindowWidth; }

WindowWidthFollower::WindowWidthFollower(QWidget* parent) : QWidget(parent) {}

bool WindowWidthFollower::event(QEvent* event) {
  if (started_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) follow();
  return QWidget::event(event);
}

bool WindowWidthFollower::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_ && event->type() == QEvent::Resize) follow();
  return QWidget::eventFilter(watched, event);
}

void WindowWidthFollower::start() {
  started_ = true;
  follow();
}

void WindowWidthFollower::follow() {
  QWidget* top = window();
  if (top != watched_) {
    if (watched_ != nullptr) watched_->removeEventFilter(this);
    watched_ = top;
    if (top != this) top->installEventFilter(this);
  }
  const int compact = isCompactWindow(*this) ? 1 : 0;
  if (compact == shaped_) return;
  shaped_ = compact;
  reshape(compact == 1);
}

ListExportPill::ListExportPill(QString exportLabel, std::function<void(const QString&)> onExport, QWidget* parent)
    : WindowWidthFollower(parent), label_(std::move(exportLabel)), button_(new PillButton(kListPill, this)) {
  setObjectName(QStringLiteral("list-export-pill"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  button_->setObjectName(QStringLiteral("list-export"));
  auto* menu = new QMenu(button_);
  menu->setObjectName(QStringLiteral("list-export-menu"));
  addFormats(*menu, onExport);
  button_->setMenu(menu);
  button_->setPopupMode(QToolButton::InstantPopup);
  start();
}

void ListExportPill::reshape(bool compact) {
  shapeButton(*button_, Symbol::share, QStringLiteral("Export"), label_, compact);
  // The drop-down arrow of the menu button stays in the wide form only.
  button_->setArrowType(Qt::NoArrow);
  button_->setPopupMode(QToolButton::InstantPopup);
  if (compact) button_->setMenuArrowShown(false);
}

ListPrintPill::ListPrintPill(QString printLabel, std::function<void()> onPrint, QWidget* parent)
    : WindowWidthFollower(parent), label_(std::move(printLabel)), button_(new PillButton(kListPill, this)) {
  setObjectName(QStringLiteral("list-print-pill"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  button_->setObjectName(QStringLiteral("list-print"));
  connect(button_, &QToolButton::clicked, this, [onPrint = std::move(onPrint)] {
    if (onPrint) onPrint();
  });
  start();
}

void ListPrintPill::reshape(bool compact) {
  shapeButton(*button_, Symbol::print, QStringLiteral("Print"), label_, compact);
}

ListActions::ListActions(QString exportLabel, QString printLabel, std::function<void(const QString&)> onExport,
                         std::function<void()> onPrint, QWidget* parent)
    : WindowWidthFollower(parent),
      menuButton_(new PillButton(kListPill, this)),
      exportPill_(new ListExportPill(exportLabel, onExport, this)),
      printPill_(new ListPrintPill(printLabel, onPrint, this)) {
  setObjectName(QStringLiteral("list-actions"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(menuButton_);
  layout->addWidget(exportPill_);
  layout->addWidget(printPill_);
  layout->addStretch();

  menuButton_->setObjectName(QStringLiteral("list-actions-menu"));
  menuButton_->setIcon(symbolIcon(Symbol::share, palette().color(QPalette::ButtonText)));
  menuButton_->setToolTip(exportLabel);
  menuButton_->setAccessibleName(exportLabel);
  menuButton_->setAutoRaise(true);
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setOutlined(false);
  menuButton_->setMenuArrowShown(false);
  auto* menu = new QMenu(menuButton_);
  menu->setObjectName(QStringLiteral("list-actions-menu-items"));
  addFormats(*menu, onExport);
  menu->addSeparator();
  QAction* print = addLiteralAction(*menu, QStringLiteral("Print"));
  print->setObjectName(QStringLiteral("list-actions-print"));
  connect(print, &QAction::triggered, this, [onPrint = std::move(onPrint)] {
    if (onPrint) onPrint();
  });
  menuButton_->setMenu(menu);
  start();
}

void ListActions::reshape(bool compact) {
  menuButton_->setVisible(compact);
  exportPill_->setVisible(!compact);
  printPill_->setVisible(!compact);
}

}  // namespace pv
