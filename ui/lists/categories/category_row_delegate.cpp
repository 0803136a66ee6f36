#include "ui/lists/categories/category_row_delegate.h"

#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionProgressBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

#include "app/text/app_localizations.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/lists/categories/category_tree.h"
#include "ui/lists/categories/category_tree_model.h"
#include "ui/lists/paint_prototype.h"
#include "ui/lists/painted_rows.h"

namespace pv {
namespace {

constexpr int kCategoryRowMinimum = 52;
constexpr int kCategoryToggleWidth = 28;
constexpr int kCategoryBudgetWidth = 150;
constexpr int kCategoryCompactBudgetWidth = 112;
constexpr int kCategoryDividerHeight = 3;
constexpr int kCategoryBarHeight = 4;
constexpr int kCategoryTextsMinimum = 40;

QFont categorySmallFont(const QFont& base) {
  QFont small = base;
  small.setPointSizeF(small.pointSizeF() * 0.85);
  return small;
}

void giveMenuMark(QToolButton& button) {
  button.setPopupMode(QToolButton::InstantPopup);
  button.setMenu(new QMenu(&button));  // only for the menu mark
}

}  // namespace

struct CategoryRowDelegate::Geometry {
  QRect content;  // the row less its divider
  QRect title;
  QRect subtitle;  // empty without
  QRect budgetText;
  QRect bar;  // empty without
  QRect divider;  // empty under the last row
  std::vector<Control> controls;
};

CategoryRowDelegate::CategoryRowDelegate(QTreeView& view, const CategoryTreeModel& model)
    : RowControlsDelegate(view), tree_(view), model_(model) {
  const auto toggle = [&](Qt::ArrowType arrow) {
    PaintPrototype<QToolButton>* button = buttonPrototype(view, QString());
    button->setArrowType(arrow);
    button->setFixedWidth(kCategoryToggleWidth);
    return button;
  };
  open_ = toggle(Qt::DownArrow);
  shut_ = toggle(Qt::RightArrow);
  const QIcon none;
  addSubcategory_ = buttonPrototype(view, QStringLiteral("Add subcategory"), &none);
  pinned_ = buttonPrototype(view, QStringLiteral("Available in"), &none);
  giveMenuMark(*pinned_);
  everywhere_ = buttonPrototype(view, QStringLiteral("Available in"), &none);
  giveMenuMark(*everywhere_);
  edit_ = buttonPrototype(view, QStringLiteral("Edit"));
  remove_ = buttonPrototype(view, QStringLiteral("Delete category"));
  menu_ = buttonPrototype(view, QStringLiteral("More"), &none);
  giveMenuMark(*menu_);
  bar_ = new PaintPrototype<QProgressBar>(&view);
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(kCategoryBarHeight);
  divider_ = dividerPrototype(view, true);
  repaintSymbols();
}

CategoryRowDelegate::~CategoryRowDelegate() = default;

void CategoryRowDelegate::repaintSymbols() {
  const QColor ink = tree_.palette().color(QPalette::ButtonText);
  addSubcategory_->setIcon(symbolIcon(Symbol::add, ink));
  pinned_->setIcon(symbolIcon(Symbol::pin, ink));
  everywhere_->setIcon(symbolIcon(Symbol::globe, ink));
  menu_->setIcon(appIcon(AppIcon::more, ink));
}

const PaintPrototype<QToolButton>& CategoryRowDelegate::buttonOf(const QModelIndex& index,
                                                                 CategoryControl control) const {
  switch (control) {
    case CategoryControl::toggle:
      return tree_.isExpanded(index) ? *open_ : *shut_;
    case CategoryControl::addSubcategory:
      return *addSubcategory_;
    case CategoryControl::available: {
      const CategoryTreeRow* row = model_.rowAt(index);
      return row != nullptr && row->category && row->category->portfolioId ? *pinned_ : *everywhere_;
    }
    case CategoryControl::edit:
      return *edit_;
    case CategoryControl::remove:
      return *remove_;
    case CategoryControl::menu:
      break;
  }
  return *menu_;
}

// The row's layout: margins 8 + 24 per level, 4, 8, 4; then the toggle or
// its space (which takes no spacing after it), the texts taking what is
// left, the budget cell, and the buttons side by side or the menu.
CategoryRowDelegate::Geometry CategoryRowDelegate::geometryOf(const QModelIndex& index, const QRect& rect) const {
  Geometry out;
  const CategoryTreeRow* row = model_.rowAt(index);
  if (row == nullptr) return out;
  const bool last = !tree_.indexBelow(index).isValid();
  out.content = QRect(rect.left(), rect.top(), rect.width(), rowHeight(tree_.font()));
  if (!last) out.divider = QRect(rect.left(), out.content.bottom() + 1, rect.width(), kCategoryDividerHeight);
  const int spacing = boxMetrics(tree_).spacing;
  const QRect inner = out.content.adjusted(8 + 24 * row->depth, 4, -8, -4);
  const bool compact = rect.width() < kCompactBelow;

  int left = inner.left();
  if (model_.rowCount(index) > 0) {
    const QSize size(kCategoryToggleWidth, open_->sizeHint().height());
    const bool expanded = tree_.isExpanded(index);
    const std::shared_ptr<const AppLocalizations> l10n = l10nOf(&tree_);
    out.controls.push_back({static_cast<int>(CategoryControl::toggle), centredIn(inner, left, size),
                            expanded ? l10n->accountsCollapseSection(row->name)
                                     : l10n->accountsExpandSection(row->name)});
    left += kCategoryToggleWidth + spacing;
  } else {
    left += kCategoryToggleWidth;
  }

  // From the end: the buttons or the menu, then the budget cell.
  std::vector<std::pair<CategoryControl, QString>> buttons;
  if (compact) {
    buttons.emplace_back(CategoryControl::menu, QStringLiteral("Show menu"));
  } else {
    buttons.emplace_back(CategoryControl::addSubcategory, QStringLiteral("Add subcategory"));
    if (row->category) {
      if (model_.manyPortfolios()) buttons.emplace_back(CategoryControl::available, QStringLiteral("Available in"));
      buttons.emplace_back(CategoryControl::edit, QStringLiteral("Edit"));
      buttons.emplace_back(CategoryControl::remove, QStringLiteral("Delete category"));
    }
  }
  std::vector<QSize> sizes;
  for (const auto& [control, tip] : buttons) sizes.push_back(buttonOf(index, control).sizeHint());
  const std::vector<QRect> placed = placedAtEnd(inner, sizes, 0);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    out.controls.push_back({static_cast<int>(buttons[i].first), placed[i], buttons[i].second});
  }
  const int buttonsLeft = placed.empty() ? inner.right() + 1 : placed.front().left();
  const int budgetWidth = compact ? kCategoryCompactBudgetWidth : kCategoryBudgetWidth;
  const QRect budget(buttonsLeft - spacing - budgetWidth, inner.top(), budgetWidth, inner.height());
  if (budgetCellOf(row->figure).hasBar()) {
    const int textHeight = budget.height() - spacing - kCategoryBarHeight;
    out.budgetText = QRect(budget.left(), budget.top(), budget.width(), textHeight);
    out.bar = QRect(budget.left(), budget.bottom() + 1 - kCategoryBarHeight, budget.width(), kCategoryBarHeight);
  } else {
    out.budgetText = budget;
  }

  // The texts share their height, each line centred in its half.
  const QRect texts(left, inner.top(), std::max(kCategoryTextsMinimum, budget.left() - spacing - left), inner.height());
  if (model_.subtitleOf(*row).isEmpty()) {
    out.title = texts;
  } else {
    const int half = texts.height() / 2;
    out.title = QRect(texts.left(), texts.top(), texts.width(), half);
    out.subtitle = QRect(texts.left(), texts.top() + half, texts.width(), texts.height() - half);
  }

  if (tree_.layoutDirection() == Qt::RightToLeft) {
    for (QRect* part : {&out.title, &out.subtitle, &out.budgetText, &out.bar}) {
      if (!part->isEmpty()) *part = QStyle::visualRect(Qt::RightToLeft, rect, *part);
    }
    for (Control& control : out.controls) control.rect = QStyle::visualRect(Qt::RightToLeft, rect, control.rect);
  }
  return out;
}

std::vector<RowControlsDelegate::Control> CategoryRowDelegate::controls(const QModelIndex& index,
                                                                        const QRect& rect) const {
  return geometryOf(index, rect).controls;
}

QRect CategoryRowDelegate::rowArea(const QModelIndex& index, const QRect& rect) const {
  return geometryOf(index, rect).content;
}

bool CategoryRowDelegate::rowActs(const QModelIndex& index) const {
  const CategoryTreeRow* row = model_.rowAt(index);
  return row != nullptr && row->category.has_value();
}

int CategoryRowDelegate::rowHeight(const QFont& font) const {
  const QFontMetrics normal(font);
  const QFontMetrics small(categorySmallFont(font));
  const int content = std::max({open_->sizeHint().height(), edit_->sizeHint().height(),
                                addSubcategory_->sizeHint().height(), normal.height() + small.height()});
  return std::max(kCategoryRowMinimum, content + 8);
}

QSize CategoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {0, rowHeight(option.font) + kCategoryDividerHeight};  // every row as high, for the tree's sake
}

void CategoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const CategoryTreeRow* row = model_.rowAt(index);
  if (row == nullptr) return;
  const Geometry geometry = geometryOf(index, option.rect);
  QFont title = option.font;
  if (model_.rowCount(index) > 0) title.setBold(true);
  paintText(*painter, tree_, geometry.title, Qt::AlignLeft | Qt::AlignVCenter, title, QPalette::WindowText,
            row->name);
  paintText(*painter, tree_, geometry.subtitle, Qt::AlignLeft | Qt::AlignVCenter, categorySmallFont(option.font),
            QPalette::PlaceholderText, model_.subtitleOf(*row));

  const BudgetCellData cell = budgetCellOf(row->figure);
  QFont amount = categorySmallFont(option.font);
  if (cell.over) amount.setWeight(QFont::DemiBold);
  // Over budget: the theme's error colour.
  paintText(*painter, tree_, geometry.budgetText, Qt::AlignRight | Qt::AlignVCenter, amount,
            cell.over ? QPalette::BrightText : QPalette::WindowText, model_.budgetTextOf(*row), false);
  if (!geometry.bar.isEmpty()) {
    QStyleOptionProgressBar bar;
    bar_->initStyleOption(&bar);
    bar.rect = geometry.bar;
    bar.progress = static_cast<int>(cell.fill() * 1000);
    bar.palette.setColor(QPalette::Highlight, tree_.palette().color(cell.over ? QPalette::BrightText
                                                                               : QPalette::Highlight));
    painter->save();
    painter->setClipRect(geometry.bar, Qt::IntersectClip);
    bar_->style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, bar_);
    painter->restore();
  }
  for (const Control& control : geometry.controls) {
    paintButton(*painter, buttonOf(index, static_cast<CategoryControl>(control.id)), control.rect,
                controlState(index, control.id));
  }
  if (!geometry.divider.isEmpty()) paintDivider(*painter, *divider_, geometry.divider);
}

}  // namespace pv
