#include "ui/split/split_sheet.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

#include "app/state/state_container.h"
#include "core/amount_parsing.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/uid.h"
#include "core/world_currencies.h"
#include "split/engine/expense_allocator.h"
#include "split/model/split_errors.h"
#include "split/records/split_store.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/split/split_sheet_form.h"

namespace pv {

namespace {

const QString kMe = QString::fromUtf16(kSplitMe);

constexpr std::pair<SplitMethod, const char*> kMethods[] = {{SplitMethod::equal, "Equal"},
                                                            {SplitMethod::weights, "Shares"},
                                                            {SplitMethod::percentage, "%"},
                                                            {SplitMethod::exact, "Exact"},
                                                            {SplitMethod::items, "Items"}};

// Widgets that go from the event loop keep no name meanwhile, so nothing
// finds the old control in place of its new one.
void discard(QWidget* widget) {
  if (widget == nullptr) return;
  for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
  widget->setObjectName(QString());
  widget->hide();
  widget->deleteLater();
}

QToolButton* chip(const QString& name, const QString& text, bool checked, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setChecked(checked);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setLiteralText(*button, text);
  return button;
}

QLabel* heading(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

int wholeWeight(const Decimal& weight) {
  const std::optional<std::int64_t> whole = weight.toInt64();
  if (!whole) return weight.isNegative() ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp<std::int64_t>(*whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

struct SplitSheet::ItemLine {
  QString uid;
  QLineEdit* description = nullptr;
  QLineEdit* amount = nullptr;
  QStringList assignees;
};

SplitSheet::SplitSheet(StateContainer& state, std::shared_ptr<SplitStore> store, SplitSheetInputs inputs,
                       QWidget* parent)
    : QDialog(parent), state_(state), store_(std::move(store)), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("split-sheet"));
  setWindowTitle(inputs_.editing ? QStringLiteral("Edit split") : QStringLiteral("Split a bill"));
  setMaximumWidth(kMaxWidth);
  setModal(true);
  marks_ = state_.read(splitNumberMarksProvider);
  marksWatch_ = std::make_unique<StateSubscription>(
      state_.listen(splitNumberMarksProvider, [this](const SplitNumberMarks*, const SplitNumberMarks& next) {
        marks_ = next;
        refresh();
      }));
  if (inputs_.editing) {
    const SplitExpense& editing = *inputs_.editing;
    readOnly_ = whySplitSheetCannotKeep(editing).has_value();
    selected_ = editing.participantIds;
    payerId_ = editing.payments.empty() ? kMe : editing.payments.front().memberId;
    method_ = editing.method;
    for (const auto& [key, weight] : editing.weights) weights_.set(key, wholeWeight(weight.truncated(0)));
  } else {
    selected_ = {kMe};
    payerId_ = kMe;
    method_ = SplitMethod::equal;
    newExpenseUid_ = newUid();
  }
  buildFrame();
  fillFromEditing();
  rebuild();
  refresh();
  storeListener_ = store_->addListener([this] {
    rebuild();
    refresh();
  });
}

SplitSheet::~SplitSheet() { store_->removeListener(storeListener_); }

QFuture<std::optional<SplitExpense>> SplitSheet::show(StateContainer& state, QWidget* over,
                                                      std::shared_ptr<SplitStore> store, SplitSheetInputs inputs) {
  auto* sheet = new SplitSheet(state, std::move(store), std::move(inputs), dialogParent(over));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  struct Closing {
    QPromise<std::optional<SplitExpense>> promise;
    bool done = false;
    void finish(std::optional<SplitExpense> saved) {
      if (std::exchange(done, true)) return;
      promise.addResult(std::move(saved));
      promise.finish();
    }
  };
  auto closing = std::make_shared<Closing>();
  closing->promise.start();
  QObject::connect(sheet, &QDialog::finished, sheet, [closing, sheet] { closing->finish(sheet->saved()); });
  QObject::connect(sheet, &QObject::destroyed, [closing] { closing->finish(std::nullopt); });
  sheet->open();
  return closing->promise.future();
}

QString SplitSheet::currency() const { return inputs_.editing ? inputs_.editing->currency : inputs_.initialCurrency; }

QLineEdit* SplitSheet::amountField(const QString& name, bool negative) {
  auto* field = new QLineEdit(parking_);
  field->setObjectName(name);
  MoneyInputFormatter{.allowNegative = negative}.attachTo(*field);
  field->setReadOnly(readOnly_);
  connect(field, &QLineEdit::textEdited, this, [this] {
    changed();
    refresh();
  });
  return field;
}

void SplitSheet::buildFrame() {
  parking_ = new QWidget(this);
  parking_->hide();
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("split-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  QLabel* title = heading(windowTitle(), body);
  title->setObjectName(QStringLiteral("split-title"));
  column->addWidget(title);
  if (inputs_.editing) {
    if (const std::optional<QString> why = whySplitSheetCannotKeep(*inputs_.editing)) {
      QLabel* line = plainLabel(*why, body);
      line->setObjectName(QStringLiteral("split-read-only"));
      line->setWordWrap(true);
      column->addWidget(line);
    }
  }

  description_ = new QLineEdit(body);
  description_->setObjectName(QStringLiteral("split-description"));
  description_->setPlaceholderText(QStringLiteral("Dinner, groceries, rent…"));
  description_->setReadOnly(readOnly_);
  connect(description_, &QLineEdit::textEdited, this, [this] {
    changed();
    refresh();
  });
  column->addWidget(literalBuddyLabel(QStringLiteral("What for"), description_, body));
  column->addWidget(description_);

  total_ = amountField(QStringLiteral("split-total"), false);
  total_->setParent(body);
  column->addWidget(literalBuddyLabel(QStringLiteral("Total (") + currency() + u')', total_, body));
  column->addWidget(total_);
  totalUnderstood_ = new UnderstoodLine(
      *total_,
      [this](const QString& text) { return understoodAmount(text, marks_.marks, minorUnitDigitsOf(currency())); },
      body);
  totalUnderstood_->setObjectName(QStringLiteral("split-total-understood"));
  column->addWidget(totalUnderstood_);

  column->addWidget(heading(QStringLiteral("Who shares it"), body));
  chips_ = new QWidget(body);
  (void)new FlowLayout(6, 6, chips_);
  column->addWidget(chips_);
  auto* adding = new QHBoxLayout();
  newPerson_ = new QLineEdit(body);
  newPerson_->setObjectName(QStringLiteral("new-person"));
  newPerson_->setPlaceholderText(QStringLiteral("Add a person by name…"));
  newPerson_->setEnabled(!readOnly_);
  connect(newPerson_, &QLineEdit::textEdited, this, [this] {
    changed();
    refresh();
  });
  connect(newPerson_, &QLineEdit::returnPressed, this, &SplitSheet::addPerson);
  auto* addPersonButton = new QToolButton(body);
  addPersonButton->setObjectName(QStringLiteral("add-person"));
  addPersonButton->setToolTip(QStringLiteral("Add person"));
  addPersonButton->setAccessibleName(QStringLiteral("Add person"));
  addPersonButton->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
  addPersonButton->setEnabled(!readOnly_);
  connect(addPersonButton, &QToolButton::clicked, this, &SplitSheet::addPerson);
  adding->addWidget(newPerson_, 1);
  adding->addWidget(addPersonButton);
  column->addLayout(adding);

  auto* methods = new QHBoxLayout();
  methods->setSpacing(0);
  auto* group = new QButtonGroup(this);
  for (const auto& [method, label] : kMethods) {
    auto* button = new QPushButton(QString::fromUtf8(label), body);
    button->setObjectName(QStringLiteral("method-") + nameOf(method));
    button->setCheckable(true);
    button->setChecked(method == method_);
    button->setEnabled(!readOnly_);
    group->addButton(button);
    connect(button, &QPushButton::clicked, this, [this, chosen = method] { setMethod(chosen); });
    methodButtons_[method] = button;
    methods->addWidget(button, 1);
  }
  column->addLayout(methods);
  methodHolder_ = new QVBoxLayout();
  column->addLayout(methodHolder_);

  auto* extras = new QHBoxLayout();
  tax_ = amountField(QStringLiteral("split-tax"), false);
  tax_->setParent(body);
  tip_ = amountField(QStringLiteral("split-tip"), false);
  tip_->setParent(body);
  payer_ = new QComboBox(body);
  payer_->setObjectName(QStringLiteral("payer"));
  payer_->setAccessibleName(QStringLiteral("Paid by"));
  payer_->setEnabled(!readOnly_);
  connect(payer_, &QComboBox::activated, this, [this](int index) {
    changed();
    const QString chosen = payer_->itemData(index).toString();
    payerId_ = chosen.isEmpty() ? kMe : chosen;
    refresh();
  });
  extras->addWidget(literalBuddyLabel(QStringLiteral("Tax"), tax_, body));
  extras->addWidget(tax_, 1);
  extras->addWidget(literalBuddyLabel(QStringLiteral("Tip"), tip_, body));
  extras->addWidget(tip_, 1);
  extras->addWidget(literalBuddyLabel(QStringLiteral("Paid by"), payer_, body));
  extras->addWidget(payer_, 1);
  column->addLayout(extras);

  resultMessage_ = errorLine(QStringLiteral("split-result"), body);
  column->addWidget(resultMessage_);
  resultCard_ = new QFrame(body);
  resultCard_->setObjectName(QStringLiteral("split-shares"));
  static_cast<QFrame*>(resultCard_)->setFrameShape(QFrame::StyledPanel);
  resultRows_ = new QVBoxLayout(resultCard_);
  column->addWidget(resultCard_);
  failure_ = new InlineFailure(body);
  failure_->setObjectName(QStringLiteral("split-failure"));
  column->addWidget(failure_);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("split-cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  saveButton_ = new QPushButton(QStringLiteral("Save split"), this);
  saveButton_->setObjectName(QStringLiteral("save-split"));
  saveButton_->setDefault(!readOnly_);
  saveButton_->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(saveButton_, &QPushButton::clicked, this, &SplitSheet::save);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(saveButton_);
  outer->addLayout(buttons);
  resize(kMaxWidth, 640);
}

void SplitSheet::fillFromEditing() {
  const std::optional<Decimal> total = inputs_.editing ? std::optional(inputs_.editing->total) : inputs_.initialTotal;
  if (total) total_->setText(marks_.prefill(*total));
  if (!inputs_.editing) {
    description_->setText(inputs_.initialDescription.value_or(QString()));
    return;
  }
  const SplitExpense& editing = *inputs_.editing;
  description_->setText(editing.description.value_or(QString()));
  const InsertionOrderedMap<Decimal>* shares = editing.method == SplitMethod::percentage ? &editing.percentages
                                               : editing.method == SplitMethod::exact   ? &editing.exactShares
                                                                                        : nullptr;
  if (shares != nullptr) {
    for (const auto& [key, amount] : *shares) perPersonField(key)->setText(marks_.prefill(amount));
  }
  for (const Adjustment& adjustment : editing.adjustments) {
    if (adjustment.kind == AdjustmentKind::tax) tax_->setText(amountEntryText(adjustment.amount, marks_.marks));
    if (adjustment.kind == AdjustmentKind::tip) tip_->setText(amountEntryText(adjustment.amount, marks_.marks));
  }
  if (editing.method == SplitMethod::items) {
    for (const ExpenseItem& item : editing.items) {
      auto line = std::make_unique<ItemLine>();
      line->uid = item.uid;
      line->description = new QLineEdit(item.description.value_or(QString()), parking_);
      line->description->setReadOnly(readOnly_);
      connect(line->description, &QLineEdit::textEdited, this, [this] {
        changed();
        refresh();
      });
      line->amount = amountField(QString(), true);
      line->amount->setText(amountEntryText(item.amount, marks_.marks));
      line->assignees = item.assignedMemberIds;
      items_.push_back(std::move(line));
    }
  }
  if (!selected_.contains(payerId_) && !selected_.isEmpty()) payerId_ = selectedByKey().front();
}

QLineEdit* SplitSheet::perPersonField(const QString& key) {
  QLineEdit*& field = perPerson_[key];
  if (field == nullptr) field = amountField(QString(), true);
  return field;
}

QStringList SplitSheet::selectedByKey() const {
  QStringList keys = selected_;
  std::sort(keys.begin(), keys.end());
  return keys;
}

void SplitSheet::rebuild() {
  // The chips: "You", then every live person in the store's order.
  auto* flow = static_cast<FlowLayout*>(chips_->layout());
  while (QLayoutItem* item = flow->takeAt(0)) {
    discard(item->widget());
    delete item;
  }
  std::vector<std::pair<QString, const SplitPerson*>> members{{kMe, nullptr}};
  const std::vector<SplitPerson> people = store_->people();
  for (const SplitPerson& person : people) members.emplace_back(person.uid, &person);
  for (const auto& [key, person] : members) {
    QToolButton* button = chip(QStringLiteral("person-") + key, store_->nameOf(key), selected_.contains(key), chips_);
    if (person != nullptr && person->isLinkedPeer()) {
      button->setIcon(symbolIcon(Symbol::globe, palette().color(QPalette::ButtonText), 16));
      button->setToolTip(QStringLiteral("In Pennyvane — your shares reach them directly"));
    }
    button->setEnabled(!readOnly_);
    connect(button, &QToolButton::clicked, this, [this, member = key] { toggleMember(member); });
    flow->addWidget(button);
    button->show();
  }

  // The method's own rows; the kept fields wait aside while they are made.
  for (const auto& [key, field] : perPerson_) field->setParent(parking_);
  for (const auto& line : items_) {
    line->description->setParent(parking_);
    line->amount->setParent(parking_);
  }
  discard(methodSection_);
  methodSection_ = new QWidget(chips_->parentWidget());
  auto* rows = new QVBoxLayout(methodSection_);
  rows->setContentsMargins(0, 0, 0, 0);
  const QStringList byKey = selectedByKey();
  if (method_ == SplitMethod::items) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      ItemLine& line = *items_[i];
      const QString at = QString::number(i);
      auto* card = new QFrame(methodSection_);
      card->setObjectName(QStringLiteral("item-") + at);
      card->setFrameShape(QFrame::StyledPanel);
      auto* cardRows = new QVBoxLayout(card);
      auto* top = new QHBoxLayout();
      line.description->setParent(card);
      line.description->setObjectName(QStringLiteral("item-description-") + at);
      line.description->setPlaceholderText(QStringLiteral("Item"));
      line.amount->setParent(card);
      line.amount->setObjectName(QStringLiteral("item-amount-") + at);
      line.amount->setPlaceholderText(QStringLiteral("0.00"));
      auto* remove = new QToolButton(card);
      remove->setObjectName(QStringLiteral("item-remove-") + at);
      remove->setToolTip(QStringLiteral("Remove item"));
      remove->setAccessibleName(QStringLiteral("Remove item"));
      remove->setIcon(appIcon(AppIcon::close));
      remove->setEnabled(!readOnly_);
      connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(i); });
      top->addWidget(line.description, 2);
      top->addWidget(line.amount, 1);
      top->addWidget(remove);
      line.description->show();
      line.amount->show();
      cardRows->addLayout(top);
      auto* assigneeRow = new QWidget(card);
      auto* assigneeFlow = new FlowLayout(4, 4, assigneeRow);
      bool anyone = false;
      for (const QString& key : byKey) {
        const bool assigned = line.assignees.contains(key);
        anyone = anyone || assigned;
        QToolButton* button =
            chip(QStringLiteral("item-%1-assignee-%2").arg(at, key), store_->nameOf(key), assigned, assigneeRow);
        button->setEnabled(!readOnly_);
        connect(button, &QToolButton::clicked, this, [this, i, member = key] { toggleAssignee(i, member); });
        assigneeFlow->addWidget(button);
      }
      if (!anyone) {
        QLabel* everyone = plainLabel(QStringLiteral("everyone"), assigneeRow);
        everyone->setObjectName(QStringLiteral("item-%1-everyone").arg(at));
        assigneeFlow->addWidget(everyone);
      }
      cardRows->addWidget(assigneeRow);
      rows->addWidget(card);
    }
    auto* add = new QPushButton(QStringLiteral("Add item"), methodSection_);
    add->setObjectName(QStringLiteral("add-item"));
    add->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
    add->setEnabled(!readOnly_);
    connect(add, &QPushButton::clicked, this, &SplitSheet::addItem);
    rows->addWidget(add, 0, Qt::AlignLeft);
  } else if (method_ != SplitMethod::equal) {
    for (const QString& key : byKey) {
      auto* row = new QHBoxLayout();
      const QString name = store_->nameOf(key);
      if (method_ == SplitMethod::weights) {
        const int* set = weights_.find(key);
        const int weight = set != nullptr ? *set : 1;
        row->addWidget(plainLabel(name, methodSection_), 1);
        const auto step = [this, key](int by) {
          changed();
          const int* now = weights_.find(key);
          weights_.set(key, std::clamp((now != nullptr ? *now : 1) + by, 0, 99));
          rebuild();
          refresh();
        };
        auto* minus = new QToolButton(methodSection_);
        minus->setObjectName(QStringLiteral("weight-minus-") + key);
        minus->setText(QStringLiteral("−"));
        minus->setAccessibleName(QStringLiteral("Fewer shares for ") + name);
        minus->setEnabled(!readOnly_);
        connect(minus, &QToolButton::clicked, this, [step] { step(-1); });
        QLabel* value = plainLabel(QString::number(weight), methodSection_);
        value->setObjectName(QStringLiteral("weight-") + key);
        auto* plus = new QToolButton(methodSection_);
        plus->setObjectName(QStringLiteral("weight-plus-") + key);
        plus->setText(QStringLiteral("+"));
        plus->setAccessibleName(QStringLiteral("More shares for ") + name);
        plus->setEnabled(!readOnly_);
        connect(plus, &QToolButton::clicked, this, [step] { step(1); });
        row->addWidget(minus);
        row->addWidget(value);
        row->addWidget(plus);
      } else {
        QLineEdit* field = perPersonField(key);
        field->setParent(methodSection_);
        field->setObjectName(QStringLiteral("per-person-") + key);
        const QString label = name + (method_ == SplitMethod::percentage ? QStringLiteral(" %") : QStringLiteral(" amount"));
        field->setPlaceholderText(label);
        row->addWidget(literalBuddyLabel(label, field, methodSection_), 1);
        row->addWidget(field, 1);
        field->show();
      }
      rows->addLayout(row);
    }
  }
  // Fields of members and lines no longer shown keep no name.
  for (QLineEdit* parked : parking_->findChildren<QLineEdit*>()) parked->setObjectName(QString());
  methodHolder_->addWidget(methodSection_);
  // Shown now rather than from the event loop, as the layout would.
  methodSection_->show();

  payer_->blockSignals(true);
  payer_->clear();
  for (const QString& key : byKey) payer_->addItem(store_->nameOf(key), key);
  payer_->setCurrentIndex(payer_->findData(payerId_));
  payer_->blockSignals(false);
}

SplitSheetDraft SplitSheet::draft() const {
  SplitSheetDraft draft;
  draft.currency = currency();
  draft.description = description_->text();
  draft.total = total_->text();
  draft.tax = tax_->text();
  draft.tip = tip_->text();
  draft.selected = selected_;
  draft.payerId = payerId_;
  draft.method = method_;
  draft.weights = weights_;
  for (const QString& key : selected_) {
    const auto found = perPerson_.find(key);
    draft.perPerson.set(key, found != perPerson_.end() ? found->second->text() : QString());
  }
  for (const auto& line : items_) {
    draft.items.push_back({line->uid, line->description->text(), line->amount->text(), line->assignees});
  }
  draft.editing = inputs_.editing;
  return draft;
}

void SplitSheet::refresh() {
  std::variant<SplitExpense, QString> built = QString();
  if (readOnly_) {
    built = *inputs_.editing;
  } else {
    built = buildSplitExpense(draft(), marks_, QStringLiteral("preview"), SplitMoment::now());
  }
  while (QLayoutItem* item = resultRows_->takeAt(0)) {
    if (QLayout* row = item->layout()) {
      while (QLayoutItem* part = row->takeAt(0)) {
        discard(part->widget());
        delete part;
      }
    }
    delete item;
  }
  QString message;
  if (const SplitExpense* expense = std::get_if<SplitExpense>(&built)) {
    try {
      ExpenseAllocation allocation = ExpenseAllocator().allocate(*expense);
      std::vector<std::pair<QString, Decimal>> shares(allocation.shares.begin(), allocation.shares.end());
      std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [key, share] : shares) {
        auto* row = new QHBoxLayout();
        QLabel* name = plainLabel(store_->nameOf(key), resultCard_);
        row->addWidget(name, 1);
        name->show();
        QLabel* amount = plainLabel(formatSplitAmount(share, expense->currency, marks_.marks), resultCard_);
        amount->setObjectName(QStringLiteral("share-") + key);
        QFont semiBold = amount->font();
        semiBold.setWeight(QFont::DemiBold);
        amount->setFont(semiBold);
        row->addWidget(amount);
        amount->show();
        resultRows_->addLayout(row);
      }
    } catch (const SplitArgumentError& refused) {
      message = refused.message();
    }
  } else {
    message = std::get<QString>(built);
    if (message.isEmpty()) message = QStringLiteral("Invalid split");
  }
  resultMessage_->setText(message);
  resultMessage_->setAccessibleDescription(message);
  resultMessage_->setVisible(!message.isEmpty());
  resultCard_->setVisible(message.isEmpty());
  failure_->setMessage(!addFailure_.isEmpty() ? addFailure_ : (message.isEmpty() ? saveFailure_ : QString()));
  saveButton_->setEnabled(!saving_ && !readOnly_);
  totalUnderstood_->refresh();
}

void SplitSheet::changed() {
  saveFailure_.clear();
  addFailure_.clear();
}

void SplitSheet::toggleMember(const QString& key) {
  changed();
  if (selected_.contains(key)) {
    selected_.removeAll(key);
  } else {
    selected_.append(key);
  }
  if (!selected_.contains(payerId_)) payerId_ = selected_.isEmpty() ? kMe : selectedByKey().front();
  rebuild();
  refresh();
}

void SplitSheet::toggleAssignee(std::size_t item, const QString& key) {
  changed();
  QStringList& assignees = items_.at(item)->assignees;
  if (assignees.contains(key)) {
    assignees.removeAll(key);
  } else {
    assignees.append(key);
  }
  rebuild();
  refresh();
}

void SplitSheet::setMethod(SplitMethod method) {
  changed();
  method_ = method;
  rebuild();
  refresh();
}

void SplitSheet::addItem() {
  changed();
  auto line = std::make_unique<ItemLine>();
  line->uid = newUid();
  line->description = new QLineEdit(parking_);
  connect(line->description, &QLineEdit::textEdited, this, [this] {
    changed();
    refresh();
  });
  line->amount = amountField(QString(), true);
  items_.push_back(std::move(line));
  rebuild();
  refresh();
}

void SplitSheet::removeItem(std::size_t item) {
  changed();
  if (item >= items_.size()) return;
  discard(items_[item]->description);
  discard(items_[item]->amount);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(item));
  rebuild();
  refresh();
}

void SplitSheet::keyPressEvent(QKeyEvent* event) {
  // Return in the name field adds the person; the line edit passes the key
  // on, and the dialog would otherwise save without them.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && focusWidget() == newPerson_) return event->accept();
  QDialog::keyPressEvent(event);
}

void SplitSheet::addPerson() {
  if (readOnly_) return;
  addFailure_.clear();
  const QString name = newPerson_->text().trimmed();
  const auto select = [this](const QString& uid) {
    newPerson_->clear();
    if (!selected_.contains(uid)) selected_.append(uid);
    rebuild();
    refresh();
  };
  if (name.isEmpty()) return refresh();
  for (const SplitPerson& person : store_->people()) {
    if (person.name.trimmed().toLower() == name.toLower()) return select(person.uid);
  }
  whenFinished(this, store_->addPerson(name), [this, select](const QFuture<SplitPerson>& ended) {
    if (!holdsValue(ended)) {
      addFailure_ = classifyFault(failureOf(ended)).message();
      refresh();
      return;
    }
    select(ended.result().uid);
  });
}

void SplitSheet::save() {
  if (saving_ || readOnly_) return;
  changed();
  const QString uid = inputs_.editing ? inputs_.editing->uid : *newExpenseUid_;
  std::variant<SplitExpense, QString> built = buildSplitExpense(draft(), marks_, uid, SplitMoment::now());
  if (!std::holds_alternative<SplitExpense>(built)) return refresh();
  const SplitExpense expense = std::get<SplitExpense>(std::move(built));
  saving_ = true;
  refresh();
  whenFinished(this, store_->saveExpense(expense), [this, expense](const QFuture<void>& ended) {
    saving_ = false;
    if (!holdsValue(ended)) {
      saveFailure_ = classifyFault(failureOf(ended)).message();
      refresh();
      return;
    }
    saved_ = expense;
    accept();
  });
}

}  // namespace pv
