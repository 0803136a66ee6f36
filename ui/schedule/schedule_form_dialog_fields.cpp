// The fields of the schedule form, built once; each writes what it holds
// into the editor's fields or redraws the dialog.
#include "ui/schedule/schedule_form_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/amount_parsing.h"
#include "core/enums.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/schedule/reminder_notices.h"
#include "ui/schedule/schedule_form_parts.h"

namespace pv {

namespace {

const QString kFormulaHint = QStringLiteral(
    "A formula is worked out again for each due date. Interest uses the size of the balance. Only the size of a "
    "result counts: the type of the scheduled transaction decides whether it is paid or received.");
const QString kLeadDaysHelp = QStringLiteral(
    "0 or blank = no reminder \u00b7 1 = the day before \u00b7 N = N days before. Only checked while this portfolio "
    "is open.");

// A field that suggests the rows' names, made again whenever they change.
template <class Row>
NameAutocompleteField* nameField(NameAutocompleteField::Parts parts, const std::vector<Row>& rows, const QString& name,
                                 QWidget* slot) {
  for (const Row& row : rows) parts.names << row.name;
  auto* field = new NameAutocompleteField(std::move(parts), slot);
  field->field().setObjectName(name);
  slot->layout()->addWidget(field);
  return field;
}

}  // namespace

void ScheduleFormDialog::buildForm(QVBoxLayout* column) {
  QWidget* body = column->parentWidget();
  const NumberMarks marks = container_.read(numberMarksProvider);
  (void)marks;

  error_ = errorLine(QStringLiteral("schedule-form-error"), body);
  column->addWidget(error_);

  column->addWidget(formCaption(QStringLiteral("Account"), body));
  account_ = new QComboBox(body);
  account_->setObjectName(QStringLiteral("schedule-form-account"));
  account_->setAccessibleName(QStringLiteral("Account"));
  QObject::connect(account_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = account_->itemData(index);
    if (!id.isValid()) return;
    form_.accountId = id.toLongLong();
    redraw();
  });
  column->addWidget(account_);

  auto* typeRow = new QHBoxLayout;
  types_ = formSegments(body, typeRow,
                        {{code(TransactionType::withdrawal), "Expense", "schedule-form-type-expense"},
                         {code(TransactionType::deposit), "Income", "schedule-form-type-income"},
                         {code(TransactionType::transfer), "Transfer", "schedule-form-type-transfer"}});
  QObject::connect(types_, &QButtonGroup::idClicked, this,
                   [this](int id) { chooseType(fromCode<TransactionType>(id)); });
  column->addLayout(typeRow);

  // Amounts take arithmetic and formulas, never a sign of their own.
  MoneyInputFormatter formulas;
  formulas.allowArithmetic = true;
  formulas.allowFormulas = true;

  amountColumn_ = new QVBoxLayout;
  amountColumn_->addWidget(formCaption(QStringLiteral("Amount"), body));
  auto* amountRow = new QHBoxLayout;
  amountPrefix_ = plainLabel(body);
  amountPrefix_->setObjectName(QStringLiteral("schedule-form-amount-prefix"));
  amount_ = formField(QStringLiteral("schedule-form-amount"), QStringLiteral("Amount"), body);
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amount_->setText(form_.amountText);
  formulas.attachTo(*amount_);
  amountRow->addWidget(amountPrefix_);
  amountRow->addWidget(amount_, 1);
  amountColumn_->addLayout(amountRow);
  amountHint_ = formHelperLine(QStringLiteral("schedule-form-amount-hint"), kFormulaHint, body);
  amountHint_->setMaximumHeight(amountHint_->fontMetrics().lineSpacing() * 3 + 2);
  amountColumn_->addWidget(amountHint_);
  column->addLayout(amountColumn_);
  new EvaluateOnLeave(*amount_, [this](const QString& text) {
    return expressionResultText(text, container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, placesOf(form_.accountId), editor_.amountFunctions()});
  });
  QObject::connect(amount_, &QLineEdit::textChanged, this, [this] { noteLetters(); });

  transferBox_ = new QWidget(body);
  transferBox_->setObjectName(QStringLiteral("schedule-form-transfer"));
  transferColumn_ = new QVBoxLayout(transferBox_);
  transferColumn_->setContentsMargins(0, 0, 0, 0);
  transferColumn_->addWidget(formCaption(QStringLiteral("Transfer to account"), transferBox_));
  transferAccount_ = new QComboBox(transferBox_);
  transferAccount_->setObjectName(QStringLiteral("schedule-form-transfer-account"));
  transferAccount_->setAccessibleName(QStringLiteral("Transfer to account"));
  QObject::connect(transferAccount_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = transferAccount_->itemData(index);
    if (id.isValid()) chooseTransferAccount(id.toLongLong());
  });
  transferColumn_->addWidget(transferAccount_);
  transferColumn_->addWidget(formCaption(QStringLiteral("Transfer amount"), transferBox_));
  auto* transferRow = new QHBoxLayout;
  transferPrefix_ = plainLabel(transferBox_);
  transferPrefix_->setObjectName(QStringLiteral("schedule-form-transfer-amount-prefix"));
  transferAmount_ =
      formField(QStringLiteral("schedule-form-transfer-amount"), QStringLiteral("Transfer amount"), transferBox_);
  transferAmount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  transferAmount_->setText(form_.transferAmountText);
  formulas.attachTo(*transferAmount_);
  transferRow->addWidget(transferPrefix_);
  transferRow->addWidget(transferAmount_, 1);
  transferColumn_->addLayout(transferRow);
  transferColumn_->addWidget(formHelperLine(QStringLiteral("schedule-form-transfer-amount-hint"),
                                            QStringLiteral("Defaults to the amount; differs only for multi-currency"),
                                            transferBox_));
  new EvaluateOnLeave(*transferAmount_, [this](const QString& text) {
    return expressionResultText(
        text, container_.read(numberMarksProvider),
        ExpressionResultOptions{false, placesOf(form_.transferAccountId), editor_.transferFunctions()});
  });
  QObject::connect(transferAmount_, &QLineEdit::textChanged, this, [this] { noteLetters(); });
  column->addWidget(transferBox_);

  payeeSlot_ = new QWidget(body);
  payeeSlot_->setObjectName(QStringLiteral("schedule-form-payee-slot"));
  new QVBoxLayout(payeeSlot_);
  payeeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(payeeSlot_);

  categorySlot_ = new QWidget(body);
  categorySlot_->setObjectName(QStringLiteral("schedule-form-category-slot"));
  new QVBoxLayout(categorySlot_);
  categorySlot_->layout()->setContentsMargins(0, 0, 0, 0);
  if (form_.holdsLines) {
    categorySlot_->layout()->addWidget(formCaption(QStringLiteral("Category (optional)"), categorySlot_));
    auto* split = formField(QStringLiteral("schedule-form-category-split"), QStringLiteral("Category (optional)"),
                            categorySlot_);
    split->setText(QStringLiteral("Split"));
    split->setEnabled(false);
    categorySlot_->layout()->addWidget(split);
  }
  column->addWidget(categorySlot_);

  column->addWidget(formCaption(QStringLiteral("Comment (optional)"), body));
  comment_ = formField(QStringLiteral("schedule-form-comment"), QStringLiteral("Comment (optional)"), body);
  comment_->setText(form_.commentText);
  column->addWidget(comment_);

  column->addWidget(formCaption(QStringLiteral("Frequency"), body));
  frequency_ = new QComboBox(body);
  frequency_->setObjectName(QStringLiteral("schedule-form-frequency"));
  frequency_->setAccessibleName(QStringLiteral("Frequency"));
  for (const CodedValue<FrequencyType>& coded : codedValues<FrequencyType>()) {
    frequency_->addItem(frequencyLabel(coded.value), coded.code);
  }
  frequency_->setCurrentIndex(frequency_->findData(code(form_.frequency)));
  QObject::connect(frequency_, &QComboBox::activated, this, [this](int index) {
    form_.frequency = fromCode<FrequencyType>(frequency_->itemData(index).toInt());
    redraw();
  });
  column->addWidget(frequency_);

  auto* dateRow = new QHBoxLayout;
  startDate_ = plainLabel(body);
  startDate_->setObjectName(QStringLiteral("schedule-form-start-date"));
  auto* change = new QPushButton(QStringLiteral("Change"), body);
  change->setObjectName(QStringLiteral("schedule-form-start-date-change"));
  change->setAutoDefault(false);
  QObject::connect(change, &QPushButton::clicked, this, [this] { openDatePicker(); });
  dateRow->addWidget(startDate_, 1);
  dateRow->addWidget(change);
  column->addLayout(dateRow);

  countBox_ = new QWidget(body);
  countBox_->setObjectName(QStringLiteral("schedule-form-count-box"));
  auto* countColumn = new QVBoxLayout(countBox_);
  countColumn->setContentsMargins(0, 0, 0, 0);
  auto* countRow = new QHBoxLayout;
  countMode_ = formSegments(countBox_, countRow,
                            {{0, "Continuous", "schedule-form-continuous"}, {1, "Numbered", "schedule-form-numbered"}});
  QObject::connect(countMode_, &QButtonGroup::idClicked, this, [this](int id) {
    form_.numbered = id == 1;
    redraw();
  });
  countColumn->addLayout(countRow);
  countField_ = new QWidget(countBox_);
  auto* countFieldColumn = new QVBoxLayout(countField_);
  countFieldColumn->setContentsMargins(0, 0, 0, 0);
  countFieldColumn->addWidget(formCaption(QStringLiteral("Number of payments"), countField_));
  count_ = formField(QStringLiteral("schedule-form-count"), QStringLiteral("Number of payments"), countField_);
  count_->setMaxLength(5);
  count_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), count_));
  count_->setInputMethodHints(Qt::ImhDigitsOnly);
  count_->setText(form_.countText);
  QObject::connect(count_, &QLineEdit::textChanged, this, [this](const QString& text) {
    form_.countText = text;
    redraw();
  });
  countFieldColumn->addWidget(count_);
  countColumn->addWidget(countField_);
  column->addWidget(countBox_);

  column->addWidget(formCaption(QStringLiteral("Reminder lead days (optional)"), body));
  auto* leadRow = new QHBoxLayout;
  leadDays_ = formField(QStringLiteral("schedule-form-lead-days"), QStringLiteral("Reminder lead days (optional)"),
                        body);
  leadDays_->setPlaceholderText(QStringLiteral("Off"));
  leadDays_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), leadDays_));
  leadDays_->setInputMethodHints(Qt::ImhDigitsOnly);
  leadDays_->setText(form_.leadDaysText);
  QObject::connect(leadDays_, &QLineEdit::textChanged, this, [this](const QString& text) {
    form_.leadDaysText = text;
    showLeadDaysNotice();
  });
  leadRow->addWidget(leadDays_, 1);
  leadRow->addWidget(formCaption(QStringLiteral("days"), body));
  column->addLayout(leadRow);
  auto* leadHelp = formHelperLine(QStringLiteral("schedule-form-lead-days-help"), kLeadDaysHelp, body);
  leadHelp->setMaximumHeight(leadHelp->fontMetrics().lineSpacing() * 2 + 2);
  column->addWidget(leadHelp);
  leadDaysOff_ = new LeadDaysOffNotice(body);
  column->addWidget(leadDaysOff_);
  // The notice hides itself while reminders can fire; the slot hides it
  // unless the lead days ask for a reminder.
  auto* wontFireSlot = new QWidget(body);
  wontFireSlot->setObjectName(QStringLiteral("schedule-form-wont-fire-slot"));
  auto* slotColumn = new QVBoxLayout(wontFireSlot);
  slotColumn->setContentsMargins(0, 0, 0, 0);
  wontFire_ = new ReminderWontFireNotice(container_, wontFireSlot);
  slotColumn->addWidget(wontFire_);
  column->addWidget(wontFireSlot);

  automatic_ = new QCheckBox(QStringLiteral("Post automatically on open"), body);
  automatic_->setObjectName(QStringLiteral("schedule-form-automatic"));
  automatic_->setChecked(form_.automatic);
  QObject::connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { form_.automatic = on; });
  column->addWidget(automatic_);
  auto* subtitle = formHelperLine(QStringLiteral("schedule-form-automatic-subtitle"),
                                  QStringLiteral("Posts without manual confirmation"), body);
  subtitle->setContentsMargins(24, 0, 0, 0);
  column->addWidget(subtitle);
}

void ScheduleFormDialog::buildPayeeField() {
  const QString text = payeeTextNow();
  delete std::exchange(payeeField_, nullptr);
  payeeField_ = nameField({.label = QStringLiteral("Payee (optional)"),
                           .initialText = text,
                           .onSelected = [this](const QString& name) { applyPayeeDefault(name); }},
                          payees_, QStringLiteral("schedule-form-payee"), payeeSlot_);
}

void ScheduleFormDialog::buildCategoryField() {
  if (form_.holdsLines) return;
  const QString text = categoryTextNow();
  delete std::exchange(categoryField_, nullptr);
  categoryField_ = nameField({.label = QStringLiteral("Category (optional)"), .initialText = text}, categories_,
                             QStringLiteral("schedule-form-category"), categorySlot_);
}

}  // namespace pv
