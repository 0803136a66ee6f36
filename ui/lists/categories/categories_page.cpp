#include "ui/lists/categories/categories_page.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "app/preferences/document_preferences.h"
#include "app/state/async_value.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/shell_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/portfolios_table.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/state/money_styles_state.h"
#include "ledger/categories/budget_figures_state.h"
#include "ledger/categories/category_actions.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/whole_ledger_disclosure_banner.h"
#include "ui/lists/categories/category_dialogs.h"
#include "ui/lists/categories/category_row_delegate.h"
#include "ui/lists/categories/category_tree_model.h"
#include "ui/lists/list_result_view.h"

namespace pv {

// The watched values as last told.
struct CategoriesPage::Seen {
  AsyncValue<std::vector<Category>> categories;
  AsyncValue<std::vector<Portfolio>> portfolios;
  qint64 activeId = 0;
  AsyncValue<BudgetFigures> figures;
};

namespace {

constexpr int kWideHeaderFrom = 640;

QFrame* categoryDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QPushButton* headerButton(const QString& key, const QString& words, QWidget* parent) {
  auto* button = new QPushButton(literalText(words), parent);
  button->setObjectName(key);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CategoriesPage::CategoriesPage(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("CategoriesPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  root->addWidget(stack_, 1);

  QProgressBar* loading = busyBar(QStringLiteral("categories-loading"), stack_);
  auto* loadingPage = new QWidget(stack_);
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addWidget(loading, 0, Qt::AlignCenter);
  stack_->addWidget(loadingPage);

  error_ = plainLabel(stack_);
  error_->setObjectName(QStringLiteral("categories-error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(error_);

  auto* content = new QWidget(stack_);
  auto* column = new QVBoxLayout(content);
  column->addWidget(new WholeLedgerDisclosureBanner(state_, QStringLiteral("Categories"), content));
  header_ = new QWidget(content);
  header_->setObjectName(QStringLiteral("categories-header"));
  count_ = plainLabel(header_);
  count_->setObjectName(QStringLiteral("categories-count"));
  auto* caption = new QLabel(QStringLiteral("Budget vs. actual \u00B7 current period"), header_);
  caption->setObjectName(QStringLiteral("categories-caption"));
  caption->setForegroundRole(QPalette::PlaceholderText);  // muted
  QPushButton* mergeButton = headerButton(QStringLiteral("merge-categories-button"), QStringLiteral("Merge\u2026"), header_);
  connect(mergeButton, &QPushButton::clicked, this, [this] { merge(); });
  QPushButton* unusedButton = headerButton(QStringLiteral("delete-unused-categories-button"),
                                           QStringLiteral("Delete unused categories"), header_);
  connect(unusedButton, &QPushButton::clicked, this, [this] { deleteUnused(); });
  QPushButton* trashButton = headerButton(QStringLiteral("categories-trash-button"), QStringLiteral("View trash"), header_);
  connect(trashButton, &QPushButton::clicked, this, [this] { showTrash(); });
  QPushButton* addButton = headerButton(QStringLiteral("categories-add-button"), QStringLiteral("Add category"), header_);
  addButton->setDefault(true);  // the emphasised one
  connect(addButton, &QPushButton::clicked, this, [this] { add(); });
  column->addWidget(header_);
  column->addWidget(categoryDivider(content));

  body_ = new QStackedWidget(content);
  auto* empty = new QWidget(body_);
  empty->setObjectName(QStringLiteral("categories-empty"));
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch(1);
  auto* emptyTitle = new QLabel(QStringLiteral("No categories yet"), empty);
  QFont headline = emptyTitle->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.3);
  emptyTitle->setFont(headline);
  emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
  auto* emptyHint = new QLabel(QStringLiteral("They appear here as you enter transactions, or add one now. Use "
                                              "\"Parent:Child\" to nest a subcategory."),
                               empty);
  emptyHint->setForegroundRole(QPalette::PlaceholderText);
  emptyHint->setWordWrap(true);
  emptyHint->setAlignment(Qt::AlignHCenter);
  emptyColumn->addWidget(emptyHint);
  emptyColumn->addStretch(1);
  body_->addWidget(empty);

  model_ = new CategoryTreeModel(this);
  tree_ = new QTreeView(body_);
  tree_->setObjectName(QStringLiteral("categories-list"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(0);  // the rows indent themselves
  tree_->setUniformRowHeights(true);
  tree_->setExpandsOnDoubleClick(false);
  delegate_ = new CategoryRowDelegate(*tree_, *model_);
  delegate_->setOnActivated([this](const QModelIndex& index, int control) { rowActivated(index, control); });
  const auto followExpansion = [this](const QModelIndex& index, bool expanded) {
    if (applying_) return;
    const CategoryTreeRow* row = model_->rowAt(index);
    if (row == nullptr) return;
    if (expanded) {
      collapsed_.erase(row->path);
    } else {
      collapsed_.insert(row->path);
    }
  };
  connect(tree_, &QTreeView::expanded, this, [followExpansion](const QModelIndex& index) { followExpansion(index, true); });
  connect(tree_, &QTreeView::collapsed, this, [followExpansion](const QModelIndex& index) { followExpansion(index, false); });
  body_->addWidget(tree_);
  column->addWidget(body_, 1);
  stack_->addWidget(content);
  arrangeHeader();

  seen_ = std::make_unique<Seen>();
  state_.observe(this, portfoliosStreamProvider, [this](const AsyncValue<std::vector<Portfolio>>& value) {
    seen_->portfolios = value;
    render();
  });
  state_.observe(this, activePortfolioProvider, [this](const qint64& value) {
    seen_->activeId = value;
    render();
  });
  state_.observe(this, budgetFiguresProvider, [this](const AsyncValue<BudgetFigures>& value) {
    seen_->figures = value;
    render();
  });
  state_.observe(this, scopedCategoriesProvider, [this](const AsyncValue<std::vector<Category>>& value) {
    seen_->categories = value;
    render();
  });
}

CategoriesPage::~CategoriesPage() = default;

void CategoriesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeHeader();
}

// Wide: count and caption on one side, the buttons on the other; narrow:
// all six in one wrapping run.
void CategoriesPage::arrangeHeader() {
  const bool wide = width() >= kWideHeaderFrom;
  if (wideHeader_ == wide) return;
  wideHeader_ = wide;
  const QList<QWidget*> parts{count_,
                              header_->findChild<QWidget*>(QStringLiteral("categories-caption")),
                              header_->findChild<QWidget*>(QStringLiteral("merge-categories-button")),
                              header_->findChild<QWidget*>(QStringLiteral("delete-unused-categories-button")),
                              header_->findChild<QWidget*>(QStringLiteral("categories-trash-button")),
                              header_->findChild<QWidget*>(QStringLiteral("categories-add-button"))};
  delete header_->layout();
  if (wide) {
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(parts[0]);
    line->addWidget(parts[1]);
    line->addStretch(1);
    for (int i = 2; i < parts.size(); ++i) line->addWidget(parts[i]);
  } else {
    auto* flow = new FlowLayout(8, 4, header_);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* part : parts) flow->addWidget(part);
  }
}

const std::vector<Category>* CategoriesPage::shownCategories() const { return seen_->categories.dataOrNull(); }

void CategoriesPage::render() {
  const AsyncValue<std::vector<Category>>& categories = seen_->categories;
  if (categories.isLoading()) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (const AsyncError* error = categories.errorOrNull()) {
    error_->setText(l10nOf(this)->categoriesLoadFailed(errorText(error->error)));
    stack_->setCurrentIndex(1);
    return;
  }
  stack_->setCurrentIndex(2);
  const std::vector<Category>& list = categories.value();
  count_->setText(l10nOf(this)->categoriesCount(static_cast<int>(list.size())));
  body_->setCurrentIndex(list.empty() ? 0 : 1);

  const AsyncValue<std::vector<Portfolio>>& portfolios = seen_->portfolios;
  const std::vector<Portfolio> known = portfolios.hasData() ? portfolios.value() : std::vector<Portfolio>{};
  const qint64 activeId = seen_->activeId;
  QString portfolioName = QStringLiteral("This portfolio");
  if (!known.empty()) {
    portfolioName = known.front().name;
    for (const Portfolio& each : known) {
      if (each.id == activeId) portfolioName = each.name;
    }
  }
  const AsyncValue<BudgetFigures>& figures = seen_->figures;
  const MoneyStyle style = state_.read(baseMoneyStyleProvider);

  model_->setPresentation(known.size() > 1, portfolioName, style);
  model_->setCategories(list, figures.dataOrNull());
  applyCollapsed();
}

void CategoriesPage::applyCollapsed() {
  applying_ = true;
  std::vector<QModelIndex> pending{QModelIndex()};
  while (!pending.empty()) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    for (int row = 0; row < model_->rowCount(parent); ++row) {
      const QModelIndex index = model_->index(row, 0, parent);
      if (model_->rowCount(index) == 0) continue;
      tree_->setExpanded(index, !collapsed_.contains(model_->rowAt(index)->path));
      pending.push_back(index);
    }
  }
  applying_ = false;
}

void CategoriesPage::rowActivated(const QModelIndex& index, int control) {
  const CategoryTreeRow* shown = model_->rowAt(index);
  if (shown == nullptr) return;
  const CategoryTreeRow row = *shown;  // the actions may change the model
  switch (static_cast<CategoryControl>(control)) {
    case CategoryControl::toggle:
      toggle(row.path);
      return;
    case CategoryControl::addSubcategory:
      add(row.path + u':');
      return;
    case CategoryControl::available:
    case CategoryControl::menu:
      showRowMenu(index, control);
      return;
    case CategoryControl::remove:
      if (row.category) remove(*row.category, row.name);
      return;
    case CategoryControl::edit:
    default:  // the row itself
      if (row.category) edit(*row.category);
      return;
  }
}

void CategoriesPage::showRowMenu(const QModelIndex& index, int control) {
  const CategoryTreeRow row = *model_->rowAt(index);
  const bool choices = model_->manyPortfolios() && row.category;
  const bool whole = control == static_cast<int>(CategoryControl::menu);
  if (!whole && !choices) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName((whole ? QStringLiteral("category-menu-list-") : QStringLiteral("category-available-menu-")) +
                      row.path);
  if (whole) {
    connect(menu->addAction(QStringLiteral("Add subcategory")), &QAction::triggered, this,
            [this, path = row.path] { add(path + u':'); });
  }
  if (choices) {
    const qint64 id = row.category->id;
    const bool pinned = row.category->portfolioId.has_value();
    QAction* all = menu->addAction(QStringLiteral("All portfolios"));
    all->setCheckable(true);
    all->setChecked(!pinned);
    connect(all, &QAction::triggered, this, [this, id] { setPinned(id, false); });
    QAction* only = addLiteralAction(*menu, l10nOf(this)->widgetsPortfolioOnly(model_->portfolioName()));
    only->setCheckable(true);
    only->setChecked(pinned);
    connect(only, &QAction::triggered, this, [this, id] { setPinned(id, true); });
  }
  if (whole && row.category) {
    const Category category = *row.category;
    connect(menu->addAction(QStringLiteral("Edit")), &QAction::triggered, this, [this, category] { edit(category); });
    connect(menu->addAction(QStringLiteral("Delete category")), &QAction::triggered, this,
            [this, category, segment = row.name] { remove(category, segment); });
  }
  // Under the control, as a tool button drops its menu.
  const QRect under = delegate_->controlRect(index, static_cast<CategoryControl>(control));
  menu->popup(tree_->viewport()->mapToGlobal(under.bottomLeft() + QPoint(0, 1)));
}

void CategoriesPage::setPinned(qint64 id, bool pinned) {
  const std::optional<qint64> portfolio = pinned ? std::optional<qint64>(seen_->activeId) : std::nullopt;
  write([id, portfolio](const CategoryActions& actions) { return actions.setPortfolio(id, portfolio); });
}

void CategoriesPage::toggle(const QString& path) {
  if (!collapsed_.erase(path)) collapsed_.insert(path);
  const QModelIndex index = model_->indexOf(path);
  if (!index.isValid()) return;
  applying_ = true;
  tree_->setExpanded(index, !collapsed_.contains(path));
  applying_ = false;
}

void CategoriesPage::write(const std::function<QFuture<ListResult>(const CategoryActions&)>& action) {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  whenFinished(this, action(CategoryActions(*db, l10nOf(this))),
               [this, document = std::weak_ptr<AppDatabase>(db)](const QFuture<ListResult>& done) {
                 if (holdsValue(done)) showListResult(*this, state_, document, done.result());
               });
}

void CategoriesPage::failed(const std::exception_ptr& error) {
  showListResult(*this, state_, {}, refusedByFault(error));
}

void CategoriesPage::add(const QString& prefix) {
  if (addDialog_ != nullptr || editDialog_ != nullptr) return;
  addDialog_ = new CategoryAddDialog(prefix, this);
  addDialog_->setAttribute(Qt::WA_DeleteOnClose);
  addDialog_->setWindowModality(Qt::WindowModal);
  connect(addDialog_, &QDialog::finished, this, [this] {
    const std::optional<QString> typed = addDialog_->result();
    addDialog_ = nullptr;
    if (!typed) return;
    write([name = *typed](const CategoryActions& actions) { return actions.add(name); });
  });
  addDialog_->open();
}

void CategoriesPage::edit(const Category& category) {
  if (addDialog_ != nullptr || editDialog_ != nullptr) return;
  editDialog_ = new CategoryEditDialog(state_, category, this);
  editDialog_->setAttribute(Qt::WA_DeleteOnClose);
  editDialog_->setWindowModality(Qt::WindowModal);
  connect(editDialog_, &QDialog::finished, this, [this] {
    const std::optional<CategoryEdits> edits = editDialog_->edits();
    const qint64 id = editDialog_->category().id;
    editDialog_ = nullptr;
    if (!edits) return;
    write([id, edits = *edits](const CategoryActions& actions) { return actions.edit(id, edits); });
  });
  editDialog_->open();
}

void CategoriesPage::remove(const Category& category, const QString& segment) {
  write([id = category.id, segment](const CategoryActions& actions) { return actions.remove(id, segment); });
}

}  // namespace pv
