#include "ui/lists/categories/category_row.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/text/app_localizations.h"
#include "database/access/accounts/account_money_style.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {
namespace {

constexpr int kCompactBelow = 520;
constexpr int kToggleWidth = 28;

QToolButton* actionButton(const QString& key, const QString& words, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  setLiteralText(*button, words);
  button->setToolTip(words);
  button->setAccessibleName(words);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

QString budgetCellText(const BudgetCellData& cell, const std::optional<QString>& shortLabel,
                       const MoneyStyle& style) {
  if (cell.blank()) return {};
  if (!cell.hasBar()) return style.format(cell.used);
  QString text = style.format(cell.used) + QStringLiteral(" / ") + style.format(cell.limit);
  if (shortLabel) text += QStringLiteral(" /") + *shortLabel;
  return text;
}

CategoryRow::CategoryRow(CategoryRowParts parts, const MoneyStyle& style, QWidget* parent)
    : QFrame(parent), parts_(std::move(parts)) {
  const CategoryRowData& row = parts_.data;
  const QString& key = row.path;
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(parent);
  setObjectName(QStringLiteral("category-row-") + key);
  setMinimumHeight(52);
  if (row.category) setCursor(Qt::PointingHandCursor);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(8 + 24 * row.depth, 4, 8, 4);

  if (parts_.toggle) {
    auto* toggle = new QToolButton(this);
    toggle->setObjectName(QStringLiteral("category-toggle-") + key);
    toggle->setArrowType(row.expanded ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setFixedWidth(kToggleWidth);
    toggle->setAccessibleName(row.expanded ? l10n->accountsCollapseSection(row.name)
                                            : l10n->accountsExpandSection(row.name));
    toggle->setToolTip(toggle->accessibleName());
    connect(toggle, &QToolButton::clicked, this, [this] { parts_.toggle(); });
    line->addWidget(toggle);
  } else {
    line->addSpacing(kToggleWidth);
  }

  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("category-name-") + key);
  title->setTextFormat(Qt::PlainText);
  title->setText(row.name);
  title->setMinimumWidth(40);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  if (row.hasChildren) {
    QFont heading = title->font();
    heading.setBold(true);
    title->setFont(heading);
  }
  texts->addWidget(title);
  QStringList subtitle;
  const QString code = row.category ? row.category->code.value_or(QString()) : QString();
  if (!code.isEmpty()) subtitle << code;
  if (parts_.manyPortfolios && row.category) {
    subtitle << (row.category->portfolioId ? l10n->widgetsPortfolioOnly(parts_.portfolioName)
                                            : QStringLiteral("All portfolios"));
  }
  if (!subtitle.isEmpty()) {
    auto* second = new QLabel(subtitle.join(QStringLiteral(" \u00B7 ")), this);
    second->setObjectName(QStringLiteral("category-subtitle-") + key);
    second->setTextFormat(Qt::PlainText);
    second->setForegroundRole(QPalette::PlaceholderText);
    QFont small = second->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    second->setFont(small);
    texts->addWidget(second);
  }
  line->addLayout(texts, 1);

  // The budget cell.
  const BudgetCellData cell = budgetCellOf(row.figure);
  auto* budget = budget_ = new QWidget(this);
  budget->setFixedWidth(150);
  budget->setObjectName(QStringLiteral("category-budget-") + key);
  auto* budgetColumn = new QVBoxLayout(budget);
  budgetColumn->setContentsMargins(0, 0, 0, 0);
  auto* amount = new QLabel(budgetCellText(cell, row.periodShortLabel, style), budget);
  amount->setObjectName(QStringLiteral("category-budget-text-") + key);
  amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont small = amount->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  if (cell.over) {
    small.setWeight(QFont::DemiBold);
    amount->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  }
  amount->setFont(small);
  budgetColumn->addWidget(amount);
  if (cell.hasBar()) {
    auto* bar = new QProgressBar(budget);
    bar->setObjectName(QStringLiteral("category-bar-") + key);
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(cell.fill() * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    QPalette colours = bar->palette();
    colours.setColor(QPalette::Highlight, cell.over ? palette().color(QPalette::BrightText)
                                                    : palette().color(QPalette::Highlight));
    bar->setPalette(colours);
    budgetColumn->addWidget(bar);
  }
  line->addWidget(budget);

  // Wide rows: icon buttons.
  buttons_ = new QWidget(this);
  auto* buttonLine = new QHBoxLayout(buttons_);
  buttonLine->setContentsMargins(0, 0, 0, 0);
  buttonLine->setSpacing(0);
  QToolButton* addSub = actionButton(QStringLiteral("category-add-sub-") + key, QStringLiteral("Add subcategory"),
                                     buttons_);
  addSub->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
  addSub->setToolButtonStyle(Qt::ToolButtonIconOnly);
  connect(addSub, &QToolButton::clicked, this, [this] { parts_.addSubcategory(); });
  buttonLine->addWidget(addSub);
  if (parts_.manyPortfolios && row.category) {
    QToolButton* available = actionButton(QStringLiteral("category-available-") + key,
                                          QStringLiteral("Available in"), buttons_);
    available->setIcon(symbolIcon(row.category->portfolioId ? Symbol::pin : Symbol::globe,
                                  palette().color(QPalette::ButtonText)));
    available->setToolButtonStyle(Qt::ToolButtonIconOnly);
    available->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(available);
    menu->setObjectName(QStringLiteral("category-available-menu-") + key);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      menu->clear();
      const bool pinned = parts_.data.category->portfolioId.has_value();
      QAction* all = menu->addAction(QStringLiteral("All portfolios"));
      all->setCheckable(true);
      all->setChecked(!pinned);
      connect(all, &QAction::triggered, this, [this] { parts_.setPinned(false); });
      QAction* only = menu->addAction(l10nOf(this)->widgetsPortfolioOnly(parts_.portfolioName));
      only->setCheckable(true);
      only->setChecked(pinned);
      connect(only, &QAction::triggered, this, [this] { parts_.setPinned(true); });
    });
    available->setMenu(menu);
    buttonLine->addWidget(available);
  }
  if (parts_.edit) {
    QToolButton* editButton = actionButton(QStringLiteral("category-edit-") + key, QStringLiteral("Edit"), buttons_);
    connect(editButton, &QToolButton::clicked, this, [this] { parts_.edit(); });
    buttonLine->addWidget(editButton);
  }
  if (parts_.remove) {
    QToolButton* removeButton =
        actionButton(QStringLiteral("category-delete-") + key, QStringLiteral("Delete category"), buttons_);
    connect(removeButton, &QToolButton::clicked, this, [this] { parts_.remove(); });
    buttonLine->addWidget(removeButton);
  }
  line->addWidget(buttons_);

  // Compact rows: one menu.
  overflow_ = new QToolButton(this);
  overflow_->setObjectName(QStringLiteral("category-menu-") + key);
  setLiteralText(*overflow_, QStringLiteral("\u22EE"));
  overflow_->setToolTip(QStringLiteral("Show menu"));
  overflow_->setAccessibleName(overflow_->toolTip());
  overflow_->setAutoRaise(true);
  overflow_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(overflow_);
  menu->setObjectName(QStringLiteral("category-menu-list-") + key);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillMenu(*menu); });
  overflow_->setMenu(menu);
  overflow_->hide();
  line->addWidget(overflow_);
}

void CategoryRow::fillMenu(QMenu& menu) {
  menu.clear();
  connect(menu.addAction(QStringLiteral("Add subcategory")), &QAction::triggered, this,
          [this] { parts_.addSubcategory(); });
  if (parts_.manyPortfolios && parts_.data.category) {
    const bool pinned = parts_.data.category->portfolioId.has_value();
    QAction* all = menu.addAction(QStringLiteral("All portfolios"));
    all->setCheckable(true);
    all->setChecked(!pinned);
    connect(all, &QAction::triggered, this, [this] { parts_.setPinned(false); });
    QAction* only = menu.addAction(l10nOf(this)->widgetsPortfolioOnly(parts_.portfolioName));
    only->setCheckable(true);
    only->setChecked(pinned);
    connect(only, &QAction::triggered, this, [this] { parts_.setPinned(true); });
  }
  if (parts_.edit) connect(menu.addAction(QStringLiteral("Edit")), &QAction::triggered, this, [this] { parts_.edit(); });
  if (parts_.remove) {
    connect(menu.addAction(QStringLiteral("Delete category")), &QAction::triggered, this,
            [this] { parts_.remove(); });
  }
}

void CategoryRow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  compact_ = event->size().width() < kCompactBelow;
  buttons_->setVisible(!compact_);
  overflow_->setVisible(compact_);
  budget_->setFixedWidth(compact_ ? 112 : 150);
}

void CategoryRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && parts_.edit && rect().contains(event->position().toPoint())) {
    parts_.edit();
  }
  QFrame::mouseReleaseEvent(event);
}

}  // namespace pv
