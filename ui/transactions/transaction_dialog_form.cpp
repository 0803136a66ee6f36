// The transaction dialog's form: its widgets built, each bound to the
// editor's field it shows, and drawn again from what the editor holds.
#include "ui/transactions/transaction_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/register/account_money_style_state.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/transactions/attachments_field.h"
#include "ui/transactions/split_editor.h"
#include "ui/transactions/tags_field.h"
#include "ui/transactions/transfer_rate_fields.h"

namespace pv {

namespace {

QLineEdit* lineField(const QString& name, const QString& label, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

// A symbol and its space in front of an amount; nothing while the style is pending.
QString prefixOf(const std::optional<MoneyStyle>& style) {
  if (!style.has_value() || style->isPending() || style->symbol.isEmpty()) return {};
  return style->symbol + QLatin1Char(' ');
}

}  // namespace

// As tall as the form, up to the limit; past it the form scrolls.
void TransactionDialog::fitScroll() {
  scroll_->setMinimumHeight(std::min(scroll_->widget()->sizeHint().height(), scroll_->maximumHeight()));
}

void TransactionDialog::buildForm(QVBoxLayout* column) {
  QWidget* body = column->parentWidget();
  dateButton_ = new QPushButton(body);
  dateButton_->setObjectName(QStringLiteral("transaction-date"));
  dateButton_->setAccessibleName(QStringLiteral("Date"));
  dateButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  dateButton_->setAutoDefault(false);
  QObject::connect(dateButton_, &QPushButton::clicked, this, [this] { openDatePicker(); });
  column->addWidget(dateButton_, 0, Qt::AlignLeft);

  auto* typeRow = new QHBoxLayout;
  types_ = new QButtonGroup(this);
  types_->setExclusive(true);
  const std::pair<TransactionType, const char*> kinds[] = {{TransactionType::withdrawal, "Withdrawal"},
                                                           {TransactionType::deposit, "Deposit"},
                                                           {TransactionType::transfer, "Transfer"}};
  for (const auto& [kind, text] : kinds) {
    auto* button = new QPushButton(QString::fromLatin1(text), body);
    button->setObjectName(QStringLiteral("transaction-type-") + QString::fromLatin1(text).toLower());
    button->setCheckable(true);
    button->setAutoDefault(false);
    types_->addButton(button, code(kind));
    typeRow->addWidget(button);
  }
  QObject::connect(types_, &QButtonGroup::idClicked, this,
                   [this](int id) { chooseType(fromCode<TransactionType>(id)); });
  column->addLayout(typeRow);

  // The amount, in the source account's currency; formulas allowed.
  MoneyInputFormatter formulas;
  formulas.allowArithmetic = true;
  formulas.allowFormulas = true;
  const NumberMarks marks = container_.read(numberMarksProvider);
  amountColumn_ = new QVBoxLayout;
  auto* amountRow = new QHBoxLayout;
  amountSymbol_ = plainLabel(body);
  amountSymbol_->setObjectName(QStringLiteral("transaction-amount-symbol"));
  amount_ = lineField(QStringLiteral("transaction-amount"), QStringLiteral("Amount"), body);
  formulas.attachTo(*amount_);
  amountRow->addWidget(amountSymbol_);
  amountRow->addWidget(amount_, 1);
  amountColumn_->addWidget(new QLabel(QStringLiteral("Amount"), body));
  amountColumn_->addLayout(amountRow);
  amountError_ = errorLine(QStringLiteral("transaction-amount-error"), body);
  amountColumn_->addWidget(amountError_);
  column->addLayout(amountColumn_);
  new EvaluateOnLeave(*amount_, [this](const QString& text) {
    return expressionResultText(text, container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, sourcePlaces(), fx()});
  });
  QObject::connect(amount_, &QLineEdit::textChanged, this, [this](const QString& text) {
    fields().amount = text;
    noteLetters();
  });

  // A transfer's destination and the amount it receives.
  transferBox_ = new QWidget(body);
  transferBox_->setObjectName(QStringLiteral("transaction-transfer"));
  transferColumn_ = new QVBoxLayout(transferBox_);
  transferColumn_->setContentsMargins(0, 0, 0, 0);
  destination_ = new QComboBox(transferBox_);
  destination_->setObjectName(QStringLiteral("transaction-transfer-account"));
  destinationLabel_ = new QLabel(transferBox_);
  destinationLabel_->setObjectName(QStringLiteral("transaction-transfer-account-label"));
  transferColumn_->addWidget(destinationLabel_);
  transferColumn_->addWidget(destination_);
  destinationError_ = errorLine(QStringLiteral("transaction-transfer-account-error"), transferBox_);
  transferColumn_->addWidget(destinationError_);
  QObject::connect(destination_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = destination_->itemData(index);
    if (id.isValid()) fields().transferAccountId = id.toLongLong();
    showMoneyStyle();
  });
  auto* transferRow = new QHBoxLayout;
  transferSymbol_ = plainLabel(transferBox_);
  transferSymbol_->setObjectName(QStringLiteral("transaction-transfer-amount-symbol"));
  transferAmount_ = lineField(QStringLiteral("transaction-transfer-amount"), QStringLiteral("Transfer amount"),
                              transferBox_);
  formulas.attachTo(*transferAmount_);
  transferRow->addWidget(transferSymbol_);
  transferRow->addWidget(transferAmount_, 1);
  transferColumn_->addWidget(new QLabel(QStringLiteral("Transfer amount"), transferBox_));
  transferColumn_->addLayout(transferRow);
  transferError_ = errorLine(QStringLiteral("transaction-transfer-amount-error"), transferBox_);
  transferColumn_->addWidget(transferError_);
  new EvaluateOnLeave(*transferAmount_, [this](const QString& text) {
    return expressionResultText(text, container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, destPlaces(), destFx()});
  });
  QObject::connect(transferAmount_, &QLineEdit::textEdited, this, [this] { fields().transferAmountAuto = false; });
  QObject::connect(transferAmount_, &QLineEdit::textChanged, this, [this](const QString& text) {
    fields().transferAmount = text;
    noteLetters();
  });
  column->addWidget(transferBox_);
  transferRates_ = new TransferRateFields(*this);

  payeeSlot_ = new QWidget(body);
  payeeSlot_->setObjectName(QStringLiteral("transaction-payee-slot"));
  new QVBoxLayout(payeeSlot_);
  payeeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  payeeError_ = errorLine(QStringLiteral("transaction-payee-error"), payeeSlot_);
  payeeSlot_->layout()->addWidget(payeeError_);
  column->addWidget(payeeSlot_);

  split_ = new QCheckBox(QStringLiteral("Split into categories"), body);
  split_->setObjectName(QStringLiteral("transaction-split"));
  QObject::connect(split_, &QCheckBox::clicked, this, [this](bool on) { setSplitMode(on); });
  column->addWidget(split_);

  categorySlot_ = new QWidget(body);
  categorySlot_->setObjectName(QStringLiteral("transaction-category-slot"));
  new QVBoxLayout(categorySlot_);
  categorySlot_->layout()->setContentsMargins(0, 0, 0, 0);
  categoryError_ = errorLine(QStringLiteral("transaction-category-error"), categorySlot_);
  categorySlot_->layout()->addWidget(categoryError_);
  column->addWidget(categorySlot_);

  // The split editor takes the category's place while split mode is on.
  splitEditor_ = new QWidget(body);
  splitEditor_->setObjectName(QStringLiteral("transaction-split-editor"));
  new QVBoxLayout(splitEditor_);
  splitEditor_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(splitEditor_);
  splitLines_ = new SplitEditor(*this, splitEditor_);

  auto* pair = new QHBoxLayout;
  auto* numberColumn = new QVBoxLayout;
  number_ = lineField(QStringLiteral("transaction-number"), QStringLiteral("Number"), body);
  QObject::connect(number_, &QLineEdit::textChanged, this, [this](const QString& text) { fields().number = text; });
  numberColumn->addWidget(new QLabel(QStringLiteral("Number"), body));
  numberColumn->addWidget(number_);
  numberError_ = errorLine(QStringLiteral("transaction-number-error"), body);
  numberColumn->addWidget(numberError_);
  auto* stateColumn = new QVBoxLayout;
  stateLabel_ = new QLabel(QStringLiteral("State"), body);
  stateLabel_->setObjectName(QStringLiteral("transaction-state-label"));
  stateBox_ = new QComboBox(body);
  stateBox_->setObjectName(QStringLiteral("transaction-state"));
  stateColumn->addWidget(stateLabel_);
  stateColumn->addWidget(stateBox_);
  stateColumn->addStretch();
  QObject::connect(stateBox_, &QComboBox::activated, this, [this](int index) {
    fields().state = fromCode<TransactionState>(stateBox_->itemData(index).toInt());
  });
  pair->addLayout(numberColumn, 1);
  pair->addLayout(stateColumn, 1);
  column->addLayout(pair);

  comment_ = lineField(QStringLiteral("transaction-comment"), QStringLiteral("Comment"), body);
  QObject::connect(comment_, &QLineEdit::textChanged, this, [this](const QString& text) { fields().comment = text; });
  column->addWidget(new QLabel(QStringLiteral("Comment"), body));
  column->addWidget(comment_);
  commentError_ = errorLine(QStringLiteral("transaction-comment-error"), body);
  column->addWidget(commentError_);

  tagsField_ = new TagsField(
      container_, fields().tagIds,
      [this](std::set<qint64> ids) {
        fields().tagIds = std::move(ids);
        tagsField_->setSelected(fields().tagIds);
      },
      [this](const QString& name) { return editor_->tagNamed(name); },
      [this] { fitScroll(); }, body);
  column->addWidget(tagsField_);
  attachmentsField_ = new AttachmentsField(
      container_, editor_->attachments(), isEdit() ? std::optional<qint64>(editor_->setup().existing->id) : std::nullopt,
      [this] { fitScroll(); }, body);
  column->addWidget(attachmentsField_);
  (void)marks;
}

void TransactionDialog::buildPayeeField() {
  delete std::exchange(payeeField_, nullptr);
  QStringList names;
  for (const Payee& payee : payees_) names << payee.name;
  payeeField_ = buildNameField(payeeSlot_, QStringLiteral("Payee"), QStringLiteral("transaction-payee"), names,
                               &TransactionFields::payee, [this](const QString& name) { applyPayeeDefault(name); });
}

void TransactionDialog::buildCategoryField() {
  delete std::exchange(categoryField_, nullptr);
  QStringList names;
  for (const Category& category : categories_) names << category.name;
  categoryField_ = buildNameField(categorySlot_, QStringLiteral("Category"), QStringLiteral("transaction-category"),
                                  names, &TransactionFields::category, {});
}

// A name field at the top of its slot, starting from the editor's text and
// writing each change back to it.
NameAutocompleteField* TransactionDialog::buildNameField(QWidget* slot, const QString& label, const QString& name,
                                                         const QStringList& names, QString TransactionFields::*held,
                                                         std::function<void(const QString&)> onSelected) {
  NameAutocompleteField::Parts parts;
  parts.label = label;
  parts.initialText = fields().*held;
  parts.names = names;
  parts.onSelected = std::move(onSelected);
  auto* field = new NameAutocompleteField(std::move(parts), slot);
  field->field().setObjectName(name);
  QObject::connect(&field->field(), &QLineEdit::textChanged, this,
                   [this, held](const QString& text) { fields().*held = text; });
  static_cast<QVBoxLayout*>(slot->layout())->insertWidget(0, field);
  fitScroll();
  return field;
}

void TransactionDialog::fillDestinations() {
  destination_->clear();
  // Shown from the account it goes to, the transfer names where it comes
  // from; that side is the stored row's own account, which stays.
  const bool fromOtherSide = !viewedIsSource();
  const QString label = fromOtherSide ? QStringLiteral("Transfer from account") : QStringLiteral("Transfer to account");
  destinationLabel_->setText(label);
  destination_->setAccessibleName(label);
  destination_->setEnabled(!fromOtherSide);
  if (fromOtherSide) {
    for (const Account& account : accounts_) {
      if (account.id == sourceAccountId()) destination_->addItem(account.name, account.id);
    }
    destination_->setCurrentIndex(destination_->count() > 0 ? 0 : -1);
    return;
  }
  for (const Account& account : accountsInDisplayOrder(accounts_, sortBy_)) {
    if (account.id == sourceAccountId()) continue;
    destination_->addItem(account.name, account.id);
  }
  destination_->setCurrentIndex(
      fields().transferAccountId.has_value() ? destination_->findData(QVariant::fromValue(*fields().transferAccountId))
                                             : -1);
}

void TransactionDialog::fillStates() {
  stateBox_->clear();
  const std::pair<TransactionState, const char*> states[] = {{TransactionState::uncleared, "Uncleared"},
                                                             {TransactionState::cleared, "Cleared"},
                                                             {TransactionState::reconciled, "Reconciled"},
                                                             {TransactionState::imported, "Imported"}};
  for (const auto& [state, text] : states) {
    if (state == TransactionState::imported && !fields().showImported) continue;
    stateBox_->addItem(QString::fromLatin1(text), code(state));
  }
  stateBox_->setCurrentIndex(stateBox_->findData(code(fields().state)));
  stateLabel_->setText(fields().otherSideState.has_value() ? QStringLiteral("State (this account)") : QStringLiteral("State"));
}

void TransactionDialog::showType() {
  if (QAbstractButton* button = types_->button(code(fields().type))) button->setChecked(true);
  const bool transfer = fields().type == TransactionType::transfer;
  transferBox_->setVisible(transfer);
  payeeSlot_->setVisible(!transfer);
  split_->setVisible(!transfer);
  categorySlot_->setVisible(transfer || !fields().splitMode);
  splitEditor_->setVisible(!transfer && fields().splitMode);
  splitLines_->refresh();
  fitScroll();
}

void TransactionDialog::showMoneyStyle() {
  const std::optional<MoneyStyle> source = container_.read(registerAccountMoneyStyleProvider, sourceAccountId());
  amountSymbol_->setText(prefixOf(source));
  amountSymbol_->setVisible(!amountSymbol_->text().isEmpty());
  std::optional<MoneyStyle> dest = source;
  if (fields().type == TransactionType::transfer && fields().transferAccountId.has_value()) {
    dest = container_.read(registerAccountMoneyStyleProvider, *fields().transferAccountId);
  }
  transferSymbol_->setText(prefixOf(dest));
  transferSymbol_->setVisible(!transferSymbol_->text().isEmpty());
  // The echo lines follow the places in force.
  delete amountUnderstood_;
  amountUnderstood_ = new UnderstoodAmountLine(*amount_, container_,
                                               UnderstoodAmountParts{sourcePlaces(), true, true, false, fx()},
                                               amount_->parentWidget());
  amountUnderstood_->setObjectName(QStringLiteral("transaction-amount-understood"));
  amountColumn_->insertWidget(2, amountUnderstood_);
  delete transferUnderstood_;
  transferUnderstood_ = new UnderstoodAmountLine(
      *transferAmount_, container_, UnderstoodAmountParts{destPlaces(), true, true, false, destFx()},
      transferBox_);
  transferUnderstood_->setObjectName(QStringLiteral("transaction-transfer-amount-understood"));
  transferColumn_->insertWidget(transferColumn_->indexOf(transferError_), transferUnderstood_);
  splitLines_->refresh();
  transferRates_->redraw();
}

void TransactionDialog::showDate() {
  dateButton_->setText(container_.read(loftdeskDateFormatProvider).shortDate(fields().date));
}

void TransactionDialog::openDatePicker() {
  auto* picker = new LoftdeskDatePicker(DatePickerParts{kFirstDay, fields().date, kLastDay},
                                        OrderedDateDelegate(container_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(container_.read(regionLocaleProvider)), this);
  picker->setObjectName(QStringLiteral("transaction-date-picker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TransactionDialog> self = this;
  QObject::connect(picker, &QDialog::accepted, this, [self, picker] {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    if (const std::optional<QDate> day = picker->chosen()) dialog->chooseDate(*day);
  });
  picker->open();
}

void TransactionDialog::showFieldError(QLabel* label, const std::optional<QString>& words) {
  label->setText(words.value_or(QString()));
  label->setVisible(words.has_value());
}

void TransactionDialog::showErrors(const TransactionFieldErrors& errors) {
  const std::pair<QLabel*, const std::optional<QString>*> shown[] = {
      {amountError_, &errors.amount},     {destinationError_, &errors.destination},
      {transferError_, &errors.transferAmount}, {payeeError_, &errors.payee},
      {categoryError_, &errors.category}, {numberError_, &errors.number},
      {commentError_, &errors.comment}};
  for (const auto& [label, words] : shown) showFieldError(label, *words);
  splitLines_->showErrors(errors.lines);
}

// The form may be scrolled past a refused field: its words would appear
// out of sight and Save would seem to do nothing.
void TransactionDialog::revealFirstRefusal() {
  QWidget* body = scroll_->widget();
  // The words just shown are laid out first, then the scroll area takes
  // the taller form.
  QCoreApplication::sendPostedEvents(body, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(scroll_->viewport(), QEvent::LayoutRequest);
  QLabel* first = nullptr;
  int firstTop = 0;
  for (QLabel* words : body->findChildren<QLabel*>()) {
    if (!words->objectName().endsWith(QLatin1String("-error")) || words->text().isEmpty() ||
        !words->isVisibleTo(body)) {
      continue;
    }
    const int top = words->mapTo(body, QPoint(0, 0)).y();
    if (first == nullptr || top < firstTop) {
      first = words;
      firstTop = top;
    }
  }
  if (first == nullptr) return;
  // Each field's words are named after it.
  const QString fieldName = first->objectName().chopped(int(QLatin1String("-error").size()));
  if (auto* field = body->findChild<QWidget*>(fieldName); field != nullptr && field->isVisibleTo(body) &&
                                                            field->isEnabled()) {
    field->setFocus(Qt::OtherFocusReason);
    scroll_->ensureWidgetVisible(field);
  }
  scroll_->ensureWidgetVisible(first);
}

void TransactionDialog::lockStoredFields() {
  for (QLineEdit* field : {amount_, transferAmount_, number_, comment_}) field->setReadOnly(true);
  for (QWidget* part : std::initializer_list<QWidget*>{dateButton_, destination_, payeeSlot_, split_, categorySlot_,
                                                       splitEditor_, stateBox_, tagsField_}) {
    part->setEnabled(false);
  }
  for (QAbstractButton* button : types_->buttons()) button->setEnabled(false);
}

}  // namespace pv
