#include "ui/register/search/search_filter_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/clock.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_query_state.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/rounded_label.h"
#include "ui/register/search/filter_chips.h"
#include "ui/register/search/filters_dialog.h"

namespace pv {

namespace {

template <class Row>
std::vector<Row> loaded(const AsyncValue<std::vector<Row>>& value) {
  return value.hasData() ? value.value() : std::vector<Row>{};
}

template <class Row>
std::vector<CheckListEntry> entriesOf(const std::vector<Row>& rows) {
  std::vector<CheckListEntry> entries;
  entries.reserve(rows.size());
  for (const Row& row : rows) entries.push_back({row.id, row.name});
  return entries;
}

FiscalYearStart fiscalStartOf(StateContainer& container) {
  const AsyncValue<FiscalYearStart> start = container.read(fiscalYearStartProvider);
  return start.hasData() ? start.value() : FiscalYearStart();
}

QDate todayOf(StateContainer& container) { return container.read(registerClockProvider)->now().toLocalTime().date(); }

}  // namespace

SearchFilterBar::SearchFilterBar(StateContainer& container, qint64 accountId, SearchFilterBarOptions options,
                                 QWidget* parent)
    : QWidget(parent),
      container_(container),
      accountId_(accountId),
      options_(std::move(options)),
      field_(new QLineEdit(this)),
      filters_(new QToolButton(this)),
      badge_(RoundedLabel::badge(filters_)),
      clear_(new QToolButton(this)),
      chips_(new QWidget(this)) {
  setObjectName(QStringLiteral("register-search-bar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);

  field_->setObjectName(QStringLiteral("register-search-field"));
  field_->setPlaceholderText(QStringLiteral("Search payee, category, amount, number\u2026"));
  field_->setAccessibleName(QStringLiteral("Search"));
  field_->setClearButtonEnabled(false);
  field_->installEventFilter(this);
  row->addWidget(field_, 1);

  filters_->setObjectName(QStringLiteral("register-filters-button"));
  filters_->setText(QStringLiteral("Filters"));
  filters_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  filters_->setMinimumWidth(72);
  filters_->installEventFilter(this);
  badge_->setObjectName(QStringLiteral("register-filters-badge"));
  badge_->setContentsMargins(0, 0, 0, 0);
  badge_->setFixedSize(16, 16);
  badge_->hide();
  row->addWidget(filters_);

  clear_->setObjectName(QStringLiteral("register-search-clear"));
  clear_->setIcon(appIcon(AppIcon::close, QPalette::ButtonText));
  clear_->setToolTip(QStringLiteral("Clear search & filters"));
  clear_->setAccessibleName(QStringLiteral("Clear search & filters"));
  clear_->hide();
  row->addWidget(clear_);
  column->addLayout(row);

  chips_->setObjectName(QStringLiteral("register-filter-chips"));
  auto* flow = new FlowLayout(6, 6, chips_);
  flow->setContentsMargins(0, 0, 0, 0);
  chips_->hide();
  column->addWidget(chips_);

  QObject::connect(field_, &QLineEdit::textEdited, this, [this] { textEdited(); });
  QObject::connect(filters_, &QToolButton::clicked, this, [this] { openFilters(); });
  QObject::connect(clear_, &QToolButton::clicked, this, [this] { clearAll(); });

  const auto changed = [this](const auto*, const auto&) { refreshSoon(); };
  watches_.push_back(container_.listen(this, scopedCategoriesProvider, changed));
  watches_.push_back(container_.listen(this, scopedPayeesProvider, changed));
  watches_.push_back(container_.listen(this, tagsStreamProvider, changed));
  watches_.push_back(container_.listen(this, loftdeskDateFormatProvider, changed));
  watches_.push_back(container_.listen(this, fiscalYearStartProvider, changed));
  watches_.push_back(container_.listen(this, registerFindRequestProvider, [this](const int*, const int&) {
    field_->setFocus(Qt::ShortcutFocusReason);
  }));
  watchAccount();
  refresh();
}

SearchFilterBar::~SearchFilterBar() {
  // No text change arrives after the bar went.
  debounce_.reset();
  field_->removeEventFilter(this);
}

void SearchFilterBar::setAccountId(qint64 accountId) {
  if (accountId == accountId_) return;
  accountId_ = accountId;
  debounce_.reset();
  lastTaken_.reset();
  watchAccount();
  refresh();
}

void SearchFilterBar::watchAccount() {
  accountWatches_.clear();
  const auto changed = [this](const auto*, const auto&) { refreshSoon(); };
  accountWatches_.push_back(container_.listen(this, registerQueryProvider, accountId_, changed));
  accountWatches_.push_back(container_.listen(this, registerAccountMoneyStyleProvider, accountId_, changed));
}

void SearchFilterBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::exchange(shownOnce_, true) || !options_.autofocus) return;
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) field_->setFocus(Qt::OtherFocusReason);
  });
}

bool SearchFilterBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    if (options_.focusChanged) options_.focusChanged(event->type() == QEvent::FocusIn);
  } else if (watched == filters_ && event->type() == QEvent::Resize) {
    badge_->move(filters_->width() - badge_->width(), 0);
  }
  return QWidget::eventFilter(watched, event);
}

void SearchFilterBar::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void SearchFilterBar::refresh() {
  const RegisterQuery query = container_.read(registerQueryProvider, accountId_);
  if (query.text != lastTaken_) {
    lastTaken_ = query.text;
    if (field_->text() != query.text) field_->setText(query.text);
  }
  const int count = query.activeFilterCount();
  badge_->setText(QString::number(count));
  badge_->setVisible(count > 0);
  badge_->move(filters_->width() - badge_->width(), 0);
  badge_->raise();
  clear_->setVisible(!query.isEmpty());
  rebuildChips(query);
}

void SearchFilterBar::rebuildChips(const RegisterQuery& query) {
  const std::vector<Category> categories = loaded(container_.read(scopedCategoriesProvider));
  const std::vector<Payee> payees = loaded(container_.read(scopedPayeesProvider));
  const std::vector<Tag> tags = loaded(container_.read(tagsStreamProvider));
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  FilterChipInputs inputs;
  inputs.catalogue = catalogue.get();
  inputs.categories = categories;
  inputs.payees = payees;
  inputs.tags = tags;
  inputs.dateFormat = container_.read(loftdeskDateFormatProvider);
  inputs.moneyStyle = container_.read(registerAccountMoneyStyleProvider, accountId_);
  inputs.today = todayOf(container_);
  inputs.fiscalStart = fiscalStartOf(container_);
  const std::vector<FilterChip> chips = filterChips(query, inputs);

  QLayout* flow = chips_->layout();
  while (QLayoutItem* item = flow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const FilterChip& chip : chips) {
    auto* box = new QFrame(chips_);
    box->setObjectName(chipObjectName(chip.kind));
    box->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 2, 2);
    row->setSpacing(2);
    auto* label = plainLabel(chip.label, box);
    label->setObjectName(QStringLiteral("chip-label"));
    auto* remove = new QToolButton(box);
    remove->setObjectName(chipObjectName(chip.kind) + QStringLiteral("-remove"));
    remove->setIcon(appIcon(AppIcon::close, QPalette::ButtonText));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove ") + chip.label);
    row->addWidget(label);
    row->addWidget(remove);
    flow->addWidget(box);
    QObject::connect(remove, &QToolButton::clicked, this, [this, kind = chip.kind] {
      if (kind == FilterChipKind::search) {
        debounce_.reset();
        field_->clear();
      }
      setQuery(withoutChip(container_.read(registerQueryProvider, accountId_), kind));
    });
  }
  if (!chips.empty()) {
    auto* clearChip = new QToolButton(chips_);
    clearChip->setObjectName(QStringLiteral("register-chips-clear-all"));
    clearChip->setIcon(appIcon(AppIcon::backspace, QPalette::ButtonText));
    clearChip->setText(QStringLiteral("Clear all"));
    clearChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    clearChip->setAccessibleName(QStringLiteral("Clear all"));
    flow->addWidget(clearChip);
    QObject::connect(clearChip, &QToolButton::clicked, this, [this] { clearAll(); });
  }
  chips_->setVisible(!chips.empty());
}

void SearchFilterBar::textEdited() {
  debounce_ = container_.read(registerClockProvider)
                  ->startTimer(std::chrono::milliseconds(kDebounceMs), [this] {
                    setQuery(container_.read(registerQueryProvider, accountId_).copyWith({.text = field_->text()}));
                  });
}

void SearchFilterBar::setQuery(const RegisterQuery& query) {
  container_.controller(registerQueryProvider, accountId_).set(query);
}

void SearchFilterBar::clearAll() {
  debounce_.reset();
  field_->clear();
  setQuery(RegisterQuery{});
}

void SearchFilterBar::openFilters() {
  FiltersDialogInputs inputs;
  inputs.query = container_.read(registerQueryProvider, accountId_);
  inputs.categories = entriesOf(loaded(container_.read(scopedCategoriesProvider)));
  inputs.payees = entriesOf(loaded(container_.read(scopedPayeesProvider)));
  inputs.tags = entriesOf(loaded(container_.read(tagsStreamProvider)));
  inputs.moneyStyle = container_.read(registerAccountMoneyStyleProvider, accountId_);
  inputs.marks = container_.read(numberMarksProvider);
  inputs.fiscalStart = fiscalStartOf(container_);
  inputs.today = todayOf(container_);
  auto* dialog = new FiltersDialog(
      container_, std::move(inputs),
      [this, accountId = accountId_](const RegisterQuery& query) {
        container_.controller(registerQueryProvider, accountId).set(query);
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace pv
