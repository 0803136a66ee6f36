#include "ui/register/search/filters_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "core/amount_parsing.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/register/search/filter_words.h"

namespace pv {

namespace {

constexpr std::array<TypeFilter, 4> kTypes = {TypeFilter::any, TypeFilter::deposits, TypeFilter::withdrawals,
                                              TypeFilter::transfers};
constexpr std::array<TransactionState, 4> kStates = {TransactionState::uncleared, TransactionState::cleared,
                                                     TransactionState::reconciled, TransactionState::imported};

QString lowerName(QString text) { return text.toLower().replace(u' ', u'-'); }

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  QFont semiBold = label->font();
  semiBold.setWeight(QFont::DemiBold);
  label->setFont(semiBold);
  return label;
}

}  // namespace

CheckList::CheckList(std::vector<CheckListEntry> entries, std::function<void(RegisterIdSet)> changed, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), changed_(std::move(changed)), list_(new QListWidget(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(list_);
  setFixedHeight(150);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setWordWrap(false);
  list_->setUniformItemSizes(true);
  list_->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid palette(mid); border-radius: 6px; }"));
  for (const CheckListEntry& entry : entries_) {
    auto* item = new QListWidgetItem(entry.name, list_);
    item->setData(Qt::UserRole, QVariant::fromValue(entry.id));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setToolTip(plainAutoText(entry.name));
  }
  QObject::connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    const bool ticked = item->checkState() == Qt::Checked;
    if (ticked == ticked_.contains(id)) return;
    RegisterIdSet next = ticked_;
    if (ticked) {
      next.insert(id);
    } else {
      next.erase(id);
    }
    ticked_ = next;
    if (changed_) changed_(std::move(next));
  });
}

void CheckList::setTicked(const RegisterIdSet& ticked) {
  ticked_ = ticked;
  const QSignalBlocker quiet(list_);
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    item->setCheckState(ticked.contains(item->data(Qt::UserRole).toLongLong()) ? Qt::Checked : Qt::Unchecked);
  }
}

FiltersDialog::FiltersDialog(StateContainer& state, FiltersDialogInputs inputs,
                             std::function<void(RegisterQuery)> applied, QWidget* parent)
    : QDialog(parent), state_(state), inputs_(std::move(inputs)), applied_(std::move(applied)) {
  setObjectName(QStringLiteral("register-filters-dialog"));
  setWindowTitle(QStringLiteral("Filters"));
  setFixedWidth(kWidth);
  draft_ = FiltersDraft::of(inputs_.query, inputs_.marks, inputs_.today, inputs_.fiscalStart);

  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Filters"), this);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title->setFont(big);
  column->addWidget(title);

  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(QStringLiteral("filters-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(buildContent());
  const QWidget* window = parent != nullptr ? parent->window() : nullptr;
  const int windowHeight = window != nullptr ? window->height() : screen()->availableGeometry().height();
  const int cap = windowHeight * 7 / 10;
  scroll->setMaximumHeight(cap);
  scroll->setMinimumHeight(std::min(cap, scroll->widget()->sizeHint().height()));
  column->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  auto* clearAll = new QPushButton(QStringLiteral("Clear all"), this);
  clearAll->setObjectName(QStringLiteral("filters-clear-all"));
  clearAll->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("filters-cancel"));
  cancel->setAutoDefault(false);
  auto* apply = new QPushButton(QStringLiteral("Apply"), this);
  apply->setObjectName(QStringLiteral("filters-apply"));
  apply->setDefault(true);
  actions->addWidget(clearAll);
  actions->addStretch();
  actions->addWidget(cancel);
  actions->addWidget(apply);
  column->addLayout(actions);

  QObject::connect(clearAll, &QPushButton::clicked, this, [this] {
    draft_.clear();
    showDraft();
  });
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(apply, &QPushButton::clicked, this, [this] { this->apply(); });
  showDraft();
}

QWidget* FiltersDialog::buildContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 12, 0);
  column->setSpacing(8);

  column->addWidget(sectionLabel(QStringLiteral("Type"), content));
  auto* typeRow = new QHBoxLayout;
  typeRow->setSpacing(0);
  types_ = new QButtonGroup(content);
  types_->setExclusive(true);
  for (const TypeFilter type : kTypes) {
    auto* segment = new QPushButton(typeFilterLabel(type), content);
    segment->setObjectName(QStringLiteral("filters-type-") + lowerName(typeFilterLabel(type)));
    segment->setCheckable(true);
    segment->setAutoDefault(false);
    types_->addButton(segment, static_cast<int>(type));
    typeRow->addWidget(segment, 1);
  }
  column->addLayout(typeRow);
  QObject::connect(types_, &QButtonGroup::idClicked, this,
                   [this](int id) { draft_.type = static_cast<TypeFilter>(id); });

  column->addWidget(sectionLabel(QStringLiteral("Date"), content));
  period_ = new QComboBox(content);
  period_->setObjectName(QStringLiteral("filters-period"));
  period_->addItem(QStringLiteral("Any time"), -1);
  for (const PeriodType period : kFilterPeriods) period_->addItem(filterPeriodLabel(period), static_cast<int>(period));
  period_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(period_);
  QObject::connect(period_, &QComboBox::activated, this, [this](int index) {
    const int code = period_->itemData(index).toInt();
    draft_.period = code < 0 ? std::nullopt : std::optional<PeriodType>(static_cast<PeriodType>(code));
  });

  column->addWidget(sectionLabel(QStringLiteral("Amount (absolute)"), content));
  auto* amounts = new QHBoxLayout;
  amounts->addWidget(amountField(QStringLiteral("From"), QStringLiteral("filters-amount-from"), minField_), 1);
  amounts->addWidget(amountField(QStringLiteral("To"), QStringLiteral("filters-amount-to"), maxField_), 1);
  column->addLayout(amounts);

  column->addWidget(sectionLabel(QStringLiteral("State"), content));
  auto* chips = new QWidget(content);
  auto* flow = new FlowLayout(6, 6, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const TransactionState state : kStates) {
    auto* chip = new QPushButton(transactionStateLabel(state), chips);
    chip->setObjectName(QStringLiteral("filters-state-") + lowerName(transactionStateLabel(state)));
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    flow->addWidget(chip);
    stateChips_.push_back(chip);
    QObject::connect(chip, &QPushButton::toggled, this, [this, state](bool on) {
      if (on) {
        draft_.states.insert(state);
      } else {
        draft_.states.erase(state);
      }
    });
  }
  column->addWidget(chips);

  unreconciled_ = new QCheckBox(QStringLiteral("Unreconciled only"), content);
  unreconciled_->setObjectName(QStringLiteral("filters-unreconciled"));
  column->addWidget(unreconciled_);
  QObject::connect(unreconciled_, &QCheckBox::toggled, this, [this](bool on) { draft_.unreconciledOnly = on; });

  const auto addList = [&](const QString& label, const QString& name, const std::vector<CheckListEntry>& entries,
                           RegisterIdSet FiltersDraft::*ids) -> CheckList* {
    if (entries.empty()) return nullptr;
    column->addWidget(sectionLabel(label, content));
    auto* list = new CheckList(entries, [this, ids](RegisterIdSet next) { draft_.*ids = std::move(next); }, content);
    list->setObjectName(name);
    column->addWidget(list);
    return list;
  };
  categories_ = addList(QStringLiteral("Categories"), QStringLiteral("filters-categories"), inputs_.categories,
                        &FiltersDraft::categoryIds);
  payees_ = addList(QStringLiteral("Payees"), QStringLiteral("filters-payees"), inputs_.payees, &FiltersDraft::payeeIds);
  tags_ = addList(QStringLiteral("Tags"), QStringLiteral("filters-tags"), inputs_.tags, &FiltersDraft::tagIds);
  column->addStretch();
  return content;
}

QWidget* FiltersDialog::amountField(const QString& label, const QString& name, QLineEdit*& field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(plainLabel(label, box));
  auto* row = new QHBoxLayout;
  const QString symbol = inputs_.moneyStyle.has_value() ? inputs_.moneyStyle->symbol : QString();
  if (!symbol.isEmpty()) {
    auto* prefix = plainLabel(symbol + u' ', box);
    prefix->setObjectName(name + QStringLiteral("-symbol"));
    row->addWidget(prefix);
  }
  field = new QLineEdit(box);
  field->setObjectName(name);
  field->setAccessibleName(label);
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  row->addWidget(field, 1);
  column->addLayout(row);
  MoneyInputFormatter formatter;
  formatter.allowNegative = true;
  formatter.allowArithmetic = true;
  formatter.allowFormulas = true;
  formatter.attachTo(*field);
  // A formula or a negative number becomes the entry text of its magnitude.
  new EvaluateOnLeave(*field, [marks = inputs_.marks](const QString& text) {
    return expressionResultText(text, marks, {.absolute = true});
  });
  UnderstoodAmountParts parts;
  parts.digits = inputs_.moneyStyle.has_value() ? std::optional<int>(inputs_.moneyStyle->decimalPlaces) : std::nullopt;
  parts.refusesAmbiguity = false;
  parts.expression = true;
  parts.absolute = true;
  column->addWidget(new UnderstoodAmountLine(*field, state_, parts, box));
  return box;
}

void FiltersDialog::showDraft() {
  types_->button(static_cast<int>(draft_.type))->setChecked(true);
  period_->setCurrentIndex(draft_.period.has_value() ? period_->findData(static_cast<int>(*draft_.period)) : 0);
  minField_->setText(draft_.minText);
  maxField_->setText(draft_.maxText);
  const RegisterStateSet states = draft_.states;  // the toggles below rewrite the draft
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    const QSignalBlocker quiet(stateChips_[i]);
    stateChips_[i]->setChecked(states.contains(kStates[i]));
  }
  unreconciled_->setChecked(draft_.unreconciledOnly);
  if (categories_ != nullptr) categories_->setTicked(draft_.categoryIds);
  if (payees_ != nullptr) payees_->setTicked(draft_.payeeIds);
  if (tags_ != nullptr) tags_->setTicked(draft_.tagIds);
}

void FiltersDialog::apply() {
  draft_.minText = minField_->text();
  draft_.maxText = maxField_->text();
  const RegisterQuery query = appliedQuery(inputs_.query, draft_, inputs_.marks, inputs_.today, inputs_.fiscalStart);
  accept();
  if (applied_) applied_(query);
}

}  // namespace pv
