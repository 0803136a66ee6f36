#include "ui/lists/payees/payees_page.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/preferences/document_preferences.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/categories_table.h"
#include "database/tables/portfolios_table.h"
#include "ledger/payees/payee_actions.h"
#include "ledger/payees/payees_show_inactive.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/lists/list_result_view.h"
#include "ui/lists/payees/payee_details_dialog.h"
#include "ui/lists/payees/payee_tidy_dialog.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

// The keys of the payee's own row actions.
constexpr char16_t kDetailsAction[] = u"payee-details";
constexpr char16_t kDefaultCategoryAction[] = u"payee-default-category";
constexpr char16_t kActivationAction[] = u"payee-activation";

QPushButton* toolbarButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(literalText(text), parent);
  button->setObjectName(name);
  button->setFlat(true);
  return button;
}

}  // namespace

PayeesPage::PayeesPage(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"PayeesPage"_s);
  auto* layout = new QVBoxLayout(this);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  loading_ = centred(busyBar(u"payees-loading"_s), stack_);
  failed_ = plainLabel();
  failed_->setObjectName(u"payees-load-failed"_s);
  failed_->setWordWrap(true);
  failed_->setAlignment(Qt::AlignCenter);
  // Kept for the page's life: a dialog opened from it may still be running.
  list_ = new ManagedEntityList(ManagedEntityListParts{}, stack_);
  list_->setObjectName(u"payees-list"_s);
  stack_->addWidget(loading_);
  stack_->addWidget(centred(failed_, stack_));
  stack_->addWidget(list_);

  // Heard while the graph may still be spreading a change: the page reads
  // the graph once it settled.
  const auto soon = [this](const auto&) { refreshSoon(); };
  container_.observe(this, portfoliosStreamProvider, soon);
  container_.observe(this, activePortfolioProvider, soon);
  container_.observe(this, scopedCategoriesProvider, soon);
  container_.observe(this, payeesShowInactiveProvider, soon);
}

PayeesPage::~PayeesPage() = default;

void PayeesPage::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void PayeesPage::followList(bool showInactive) {
  if (following_ == showInactive) return;
  following_ = showInactive;
  listWatches_.clear();
  const auto soon = [this](const auto*, const auto&) { refreshSoon(); };
  if (showInactive) {
    listWatches_.push_back(container_.listen(this, scopedAllPayeesProvider, soon));
    listWatches_.push_back(container_.listen(this, payeeIdsInUseProvider, soon));
  } else {
    listWatches_.push_back(container_.listen(this, scopedPayeesProvider, soon));
  }
}

void PayeesPage::refresh() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // A row's dialog may be open over the rows (the list's own rename runs
    // one from inside the row): they are drawn again once it has gone.
    if (awaitedModal_ != modal) {
      awaitedModal_ = modal;
      connect(modal, &QObject::destroyed, this, [this] { refreshSoon(); });
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        connect(dialog, &QDialog::finished, this, [this] { refreshSoon(); });
      }
    }
    return;
  }
  const AsyncValue<bool> shown = container_.read(payeesShowInactiveProvider);
  showInactive_ = shown.hasData() && shown.value();
  followList(showInactive_);

  const AsyncValue<std::vector<Payee>> payees =
      container_.read(showInactive_ ? scopedAllPayeesProvider : scopedPayeesProvider);
  if (payees.isLoading()) {
    stack_->setCurrentWidget(loading_);
    return;
  }
  if (const AsyncError* error = payees.errorOrNull()) {
    failed_->setText(l10nOf(this)->payeesLoadFailed(errorText(error->error)));
    stack_->setCurrentIndex(1);
    return;
  }
  payees_ = payees.value();
  payeeAt_.clear();
  for (std::size_t i = 0; i < payees_.size(); ++i) payeeAt_.emplace(payees_[i].id, i);

  const AsyncValue<std::vector<Portfolio>> portfolios = container_.read(portfoliosStreamProvider);
  const std::vector<Portfolio> none;
  const std::vector<Portfolio>& listed = portfolios.hasData() ? portfolios.value() : none;
  manyPortfolios_ = listed.size() > 1;
  activePortfolioId_ = container_.read(activePortfolioProvider);
  if (listed.empty()) {
    activePortfolioName_ = u"This portfolio"_s;
  } else {
    const auto active = std::find_if(listed.begin(), listed.end(),
                                     [this](const Portfolio& p) { return p.id == activePortfolioId_; });
    activePortfolioName_ = active != listed.end() ? active->name : listed.front().name;
  }

  categoryNames_.clear();
  categoryList_.clear();
  const AsyncValue<std::vector<Category>> categories = container_.read(scopedCategoriesProvider);
  if (categories.hasData()) {
    for (const Category& category : categories.value()) {
      categoryNames_.emplace(category.id, category.name);
      categoryList_.push_back(category.name);
    }
  }
  inUse_.clear();
  if (showInactive_) {
    const AsyncValue<std::set<qint64>> used = container_.read(payeeIdsInUseProvider);
    if (used.hasData()) inUse_ = used.value();
  }

  // A payee that left the list leaves the selection.
  std::set<qint64> kept;
  for (const Payee& payee : payees_) {
    if (selection_.contains(payee.id)) kept.insert(payee.id);
  }
  selection_ = std::move(kept);

  list_->setParts(listParts());
  stack_->setCurrentWidget(list_);
}

const Payee* PayeesPage::listed(qint64 payeeId) const {
  const auto found = payeeAt_.find(payeeId);
  return found != payeeAt_.end() ? &payees_[found->second] : nullptr;
}

ManagedEntityListParts PayeesPage::listParts() {
  ManagedEntityListParts parts;
  parts.addLabel = u"Add payee"_s;
  parts.emptyTitle = u"No payees yet"_s;
  parts.deleteTooltip = u"Delete payee"_s;
  parts.renameTitle = u"Rename payee"_s;
  parts.countText = [texts = l10nOf(this)](int n) { return texts->payeesCount(n); };
  parts.icon = symbolIcon(Symbol::store, palette().color(QPalette::ButtonText));
  parts.nameHelper = u"A store, person, or company"_s;
  parts.entities.reserve(payees_.size());
  for (const Payee& payee : payees_) parts.entities.push_back({payee.id, payee.name, payee.portfolioId, !payee.isActive});
  parts.showPortfolios = manyPortfolios_;
  parts.activePortfolioId = activePortfolioId_;
  parts.activePortfolioName = activePortfolioName_;
  parts.onAdd = [this](const QString& name) {
    return write([name](const PayeeActions& actions) { return actions.add(name); });
  };
  parts.onRename = [this](qint64 id, const QString& name) {
    return write([id, name](const PayeeActions& actions) { return actions.rename(id, name); });
  };
  parts.onSetPortfolio = [this](qint64 id, std::optional<qint64> portfolio) {
    return write([id, portfolio](const PayeeActions& actions) { return actions.setPortfolio(id, portfolio); });
  };
  parts.subtitleOf = [this](const ManagedEntity& entity) { return subtitleOf(entity.id); };
  parts.actionsOf = [this](const ManagedEntity& entity) { return rowActions(entity); };
  parts.onAction = [this](const ManagedEntity& entity, const QString& key) { rowAction(entity, key); };
  parts.onDelete = [this](const ManagedEntity& entity) { remove(entity); };
  parts.header = [this] { return toolbar(); };
  parts.selectedIds = selection_;
  parts.onToggleSelected = [this](qint64 id) {
    if (!selection_.erase(id)) selection_.insert(id);
    refreshSoon();
  };
  return parts;
}

std::optional<QString> PayeesPage::subtitleOf(qint64 payeeId) const {
  const Payee* payee = listed(payeeId);
  if (payee == nullptr) return std::nullopt;
  std::optional<QString> defaultLine;
  if (payee->defaultCategoryId) {
    const auto category = categoryNames_.find(*payee->defaultCategoryId);
    if (category != categoryNames_.end()) defaultLine = l10nOf(this)->payeesDefaultCategoryLine(category->second);
  }
  if (payee->isActive) return defaultLine;
  QString line = inUse_.contains(payeeId) ? u"Inactive"_s : u"Inactive, no transactions"_s;
  if (defaultLine) line += u"  \u00B7  "_s + *defaultLine;
  return line;
}

QWidget* PayeesPage::toolbar() {
  auto* bar = new QWidget;
  bar->setObjectName(u"payees-toolbar"_s);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto* inactive = new QPushButton(literalText(u"Show inactive"_s), bar);
  inactive->setObjectName(u"payees-show-inactive"_s);
  inactive->setCheckable(true);
  inactive->setChecked(showInactive_);
  connect(inactive, &QPushButton::clicked, this, [this](bool on) {
    // The state changes at once; the stored choice follows.
    (void)container_.controller(payeesShowInactiveProvider).set(on);
  });
  row->addWidget(inactive);
  QPushButton* mergeButton = toolbarButton(u"merge-payees-button"_s, u"Merge…"_s, bar);
  connect(mergeButton, &QPushButton::clicked, this, [this] { later([this] { merge(); }); });
  row->addWidget(mergeButton);
  QPushButton* unused = toolbarButton(u"delete-unused-payees-button"_s, u"Delete unused payees"_s, bar);
  connect(unused, &QPushButton::clicked, this, [this] { deleteUnused(); });
  row->addWidget(unused);
  QPushButton* tidy = toolbarButton(u"tidy-payees-button"_s, u"Tidy payees…"_s, bar);
  connect(tidy, &QPushButton::clicked, this, [this] { (void)showPayeeTidyDialog(this, container_); });
  row->addWidget(tidy);
  QPushButton* trash = toolbarButton(u"payees-view-trash"_s, u"View trash"_s, bar);
  connect(trash, &QPushButton::clicked, this, [this] { later([this] { showTrash(); }); });
  row->addWidget(trash);
  return bar;
}

std::vector<EntityRowAction> PayeesPage::rowActions(const ManagedEntity& entity) const {
  return {{QString::fromUtf16(kDetailsAction), u"Details"_s},
          {QString::fromUtf16(kDefaultCategoryAction), u"Default category"_s},
          {QString::fromUtf16(kActivationAction), entity.inactive ? u"Reactivate"_s : u"Deactivate"_s}};
}

void PayeesPage::rowAction(const ManagedEntity& entity, const QString& key) {
  const qint64 id = entity.id;
  if (key == QStringView(kDetailsAction)) {
    if (const Payee* payee = listed(id)) (void)showPayeeDetailsDialog(this, container_, *payee);
  } else if (key == QStringView(kDefaultCategoryAction)) {
    later([this, id] { chooseDefaultCategory(id); });
  } else if (key == QStringView(kActivationAction)) {
    write([id, active = entity.inactive](const PayeeActions& actions) { return actions.setActive(id, active); });
  }
}

std::shared_ptr<AppDatabase> PayeesPage::document() const { return container_.read(documentManagerProvider).database; }

QFuture<void> PayeesPage::write(const std::function<QFuture<ListResult>(const PayeeActions&)>& action) {
  const std::shared_ptr<AppDatabase> db = document();
  if (!db) return QtFuture::makeReadyFuture();
  QFuture<ListResult> written = action(PayeeActions(*db, l10nOf(this)));
  whenFinished(this, written, [this, held = std::weak_ptr<AppDatabase>(db)](const QFuture<ListResult>& done) {
    if (holdsValue(done)) showListResult(*this, container_, held, done.result());
  });
  return QFuture<void>(written);
}

void PayeesPage::showFailure(const std::exception_ptr& error) {
  showListResult(*this, container_, {}, refusedByFault(error));
}

void PayeesPage::later(std::function<void()> step) {
  QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

}  // namespace pv
