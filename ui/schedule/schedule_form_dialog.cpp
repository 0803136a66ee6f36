#include "ui/schedule/schedule_form_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/canonical_formula.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/schema/schedule_children.h"
#include "investments/state/money_styles_state.h"
#include "ledger/accounts/amount_function_state.h"
#include "schedule/schedule_save.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/schedule/reminder_notices.h"

namespace pv {

namespace {

const QDate kFirstDay(1900, 1, 1);
const QDate kLastDay(2100, 1, 1);

const QString kFormulaHint = QStringLiteral(
    "A formula is worked out again for each due date. Interest uses the size of the balance. Only the size of a "
    "result counts: the type of the scheduled transaction decides whether it is paid or received.");
const QString kLeadDaysHelp = QStringLiteral(
    "0 or blank = no reminder \u00b7 1 = the day before \u00b7 N = N days before. Only checked while this portfolio "
    "is open.");

bool hasLetter(const QString& text) {
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  return text.contains(letter);
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  return label;
}

QLineEdit* lineField(const QString& name, const QString& label, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setAccessibleName(label);
  return field;
}

QLabel* helperLine(const QString& name, const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Checkable buttons side by side, one of them on.
QButtonGroup* segmented(QWidget* parent, QHBoxLayout* row,
                        std::initializer_list<std::tuple<int, const char*, const char*>> segments) {
  auto* group = new QButtonGroup(parent);
  group->setExclusive(true);
  row->setSpacing(0);
  for (const auto& [id, text, name] : segments) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setAutoDefault(false);
    group->addButton(button, id);
    row->addWidget(button, 1);
  }
  return group;
}

// The small circle the save button shows in place of its label while a save
// runs.
class SavingCircle final : public QWidget {
 public:
  explicit SavingCircle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("schedule-form-saving"));
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_ = new QTimer(this);
    timer_->setInterval(80);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_->start(); }
  void hideEvent(QHideEvent*) override { timer_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::ButtonText), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(QRectF(1, 1, 14, 14), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace

ScheduleFormDialog::ScheduleFormDialog(StateContainer& state, ScheduleFormConfig config, QWidget* parent)
    : QDialog(parent), container_(state) {
  setObjectName(QStringLiteral("schedule-form-dialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setFixedWidth(kWidth + 48);
  // A formula is worked out as of the due day on the account in force at
  // the moment it is read.
  const auto resolverFor = [this](bool transfer) {
    return [this, transfer]() -> std::shared_ptr<AmountFunctionResolver> {
      const std::optional<qint64> id = transfer ? form_.transferAccountId : form_.accountId;
      if (!id.has_value()) return nullptr;
      const std::shared_ptr<AmountFunctionSource> source = container_.read(amountFunctionSourceProvider);
      return source != nullptr ? source->forSchedule(*id, dueDay(), false) : nullptr;
    };
  };
  fx_ = std::make_unique<LazyAmountFunctions>(resolverFor(false));
  transferFx_ = std::make_unique<LazyAmountFunctions>(resolverFor(true));

  initialValues(config);

  const QString title = isEdit() ? QStringLiteral("Edit Scheduled Transaction")
                                 : QStringLiteral("Add Scheduled Transaction");
  setWindowTitle(title);
  auto* outer = new QVBoxLayout(this);
  title_ = plainLabel(title, this);
  title_->setObjectName(QStringLiteral("schedule-form-title"));
  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title_->setFont(bold);
  outer->addWidget(title_);

  scroll_ = new ScrollableReveal(this);
  scroll_->setObjectName(QStringLiteral("schedule-form-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  const QWidget* window = parent != nullptr ? parent->window() : nullptr;
  const int windowHeight = window != nullptr ? window->height() : 800;
  scroll_->setMaximumHeight(std::max(240, static_cast<int>(windowHeight * 0.7)));
  auto* body = new QWidget;
  body->setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 8, 0);
  buildForm(column);
  column->addStretch();
  scroll_->setWidget(body);
  outer->addWidget(scroll_, 1);
  // As tall as the form, up to the limit; past it the form scrolls.
  scroll_->setMinimumHeight(std::min(body->sizeHint().height(), scroll_->maximumHeight()));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("schedule-form-cancel"));
  cancel_->setAutoDefault(false);
  save_ = new QPushButton(isEdit() ? QStringLiteral("Save") : QStringLiteral("Add"), this);
  save_->setObjectName(QStringLiteral("schedule-form-save"));
  save_->setAutoDefault(false);
  save_->setMinimumWidth(80);
  auto* inSave = new QHBoxLayout(save_);
  inSave->setContentsMargins(0, 0, 0, 0);
  savingCircle_ = new SavingCircle(save_);
  inSave->addWidget(savingCircle_, 0, Qt::AlignCenter);
  savingCircle_->hide();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { runSave(); });

  // The values are kept as they come and the dialog is drawn from them.
  container_.observe(this, scopedAccountsProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    accounts_ = accounts.hasData() ? accounts.value() : std::vector<Account>();
    redraw();
  });
  container_.observe(this, scopedPayeesProvider, [this](const AsyncValue<std::vector<Payee>>& payees) {
    payees_ = payees.hasData() ? payees.value() : std::vector<Payee>();
    buildPayeeField();
  });
  container_.observe(this, scopedCategoriesProvider, [this](const AsyncValue<std::vector<Category>>& categories) {
    categories_ = categories.hasData() ? categories.value() : std::vector<Category>();
    buildCategoryField();
  });
  if (namesFromRows_) {
    // The row's names among every payee and category of the document; a
    // field the user already typed into keeps its text.
    container_.observe(this, payeesStreamProvider, [this](const AsyncValue<std::vector<Payee>>& all) {
      if (!all.hasData() || !form_.existing->payeeId.has_value()) return;
      const auto found = std::find_if(all.value().begin(), all.value().end(),
                                      [&](const Payee& p) { return p.id == *form_.existing->payeeId; });
      const QString name = found != all.value().end() ? found->name : QString();
      if (name == initialPayeeText_) return;
      if (payeeField_ != nullptr && payeeField_->field().text() == initialPayeeText_) {
        payeeField_->field().setText(name);
      }
      initialPayeeText_ = name;
    });
    container_.observe(this, categoriesStreamProvider, [this](const AsyncValue<std::vector<Category>>& all) {
      if (!all.hasData() || !form_.existing->categoryId.has_value()) return;
      const auto found = std::find_if(all.value().begin(), all.value().end(),
                                      [&](const Category& c) { return c.id == *form_.existing->categoryId; });
      const QString name = found != all.value().end() ? found->name : QString();
      if (name == initialCategoryText_) return;
      if (categoryField_ != nullptr && categoryField_->field().text() == initialCategoryText_) {
        categoryField_->field().setText(name);
      }
      initialCategoryText_ = name;
    });
  }
  container_.observe(this, accountMoneyStylesProvider, [this](const std::map<qint64, MoneyStyle>& styles) {
    styles_ = styles;
    redraw();
  });
  container_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { redraw(); });
  if (formulaHint_) noteLetters();
  redraw();
  amount_->setFocus();
}

ScheduleFormDialog::~ScheduleFormDialog() {
  // Hidden while the formula functions still live: the focused field works
  // its formula out as it loses the focus.
  hide();
}

void ScheduleFormDialog::initialValues(const ScheduleFormConfig& config) {
  const NumberMarks marks = container_.read(numberMarksProvider);
  form_.existing = config.existing;
  form_.prefill = config.existing.has_value() ? std::nullopt : config.prefill;
  if (form_.existing.has_value()) {
    const ScheduledTransaction& row = *form_.existing;
    const std::optional<WireChildren> children = decodeScheduleChildren(row.children);
    form_.holdsLines = children.has_value() && children->s.has_value() && !children->s->empty();
    form_.type = fromCode<TransactionType>(static_cast<int>(row.type));
    form_.frequency = fromCode<FrequencyType>(static_cast<int>(row.frequencyCode));
    form_.startDate = row.anchorDate;
    form_.accountId = row.accountId;
    form_.transferAccountId = row.transferAccountId;
    form_.commentText = row.comment;
    form_.automatic = row.automatic;
    form_.leadDaysText = row.reminderLeadDays != 0 ? QString::number(row.reminderLeadDays) : QString();
    form_.numbered = row.remainingPayments.has_value();
    form_.countText = row.remainingPayments.value_or(0) >= 1 ? QString::number(*row.remainingPayments) : QString();
    const QString expression = row.amountExpression.value_or(QString());
    form_.amountText = !expression.isEmpty() ? formulaTextForField(expression, marks).value_or(expression)
                                             : amountEntryText(row.amount, marks);
    const QString transferExpression = row.transferAmountExpression.value_or(QString());
    if (!transferExpression.isEmpty()) {
      form_.transferAmountText = formulaTextForField(transferExpression, marks).value_or(transferExpression);
    } else if (row.transferAmount.has_value() && !scheduleHasFormula(row)) {
      form_.transferAmountText = amountEntryText(row.transferAmount->abs(), marks);
    }
    form_.openedAmount = row.amount;
    formulaHint_ = scheduleHasFormula(row);
    namesFromRows_ = true;
  } else {
    form_.holdsLines = form_.prefill.has_value() && !form_.prefill->lines.empty();
    form_.type = TransactionType::withdrawal;
    form_.frequency = FrequencyType::oneMonth;
    if (config.initialDay.has_value()) {
      form_.startDate = *config.initialDay;
    } else {
      const std::shared_ptr<Clock> clock = container_.read(scheduleClockProvider);
      form_.startDate = (clock != nullptr ? clock->now() : QDateTime::currentDateTime()).toLocalTime().date();
    }
    if (form_.prefill.has_value()) {
      const SchedulePrefill& prefill = *form_.prefill;
      form_.accountId = prefill.accountId;
      form_.type = prefill.type;
      if (prefill.date.isValid()) form_.startDate = prefill.date;
      initialPayeeText_ = prefill.payeeName;
      initialCategoryText_ = prefill.categoryName;
      form_.amountText = amountEntryText(prefill.amount, marks);
      form_.commentText = prefill.comment;
      if (prefill.type == TransactionType::transfer) {
        form_.transferAccountId = prefill.transferAccountId;
        form_.transferAmountText =
            prefill.transferAmount.has_value() ? amountEntryText(*prefill.transferAmount, marks) : QString();
      }
      form_.openedAmount = prefill.amount;
    }
  }
  form_.payeeText = initialPayeeText_;
  form_.categoryText = initialCategoryText_;
  form_.openedNumbered = form_.numbered;
  form_.openedCountText = form_.countText;
  form_.openedType = form_.type;
  form_.openedTransferAccountId = form_.transferAccountId;
}

void ScheduleFormDialog::buildForm(QVBoxLayout* column) {
  QWidget* body = column->parentWidget();
  const NumberMarks marks = container_.read(numberMarksProvider);
  (void)marks;

  error_ = errorLine(QStringLiteral("schedule-form-error"), body);
  column->addWidget(error_);

  column->addWidget(caption(QStringLiteral("Account"), body));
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
  types_ = segmented(body, typeRow,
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
  amountColumn_->addWidget(caption(QStringLiteral("Amount"), body));
  auto* amountRow = new QHBoxLayout;
  amountPrefix_ = plainLabel(body);
  amountPrefix_->setObjectName(QStringLiteral("schedule-form-amount-prefix"));
  amount_ = lineField(QStringLiteral("schedule-form-amount"), QStringLiteral("Amount"), body);
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amount_->setText(form_.amountText);
  formulas.attachTo(*amount_);
  amountRow->addWidget(amountPrefix_);
  amountRow->addWidget(amount_, 1);
  amountColumn_->addLayout(amountRow);
  amountHint_ = helperLine(QStringLiteral("schedule-form-amount-hint"), kFormulaHint, body);
  amountHint_->setMaximumHeight(amountHint_->fontMetrics().lineSpacing() * 3 + 2);
  amountColumn_->addWidget(amountHint_);
  column->addLayout(amountColumn_);
  new EvaluateOnLeave(*amount_, [this](const QString& text) {
    return expressionResultText(text, container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, placesOf(form_.accountId), fx_.get()});
  });
  QObject::connect(amount_, &QLineEdit::textChanged, this, [this] { noteLetters(); });

  transferBox_ = new QWidget(body);
  transferBox_->setObjectName(QStringLiteral("schedule-form-transfer"));
  transferColumn_ = new QVBoxLayout(transferBox_);
  transferColumn_->setContentsMargins(0, 0, 0, 0);
  transferColumn_->addWidget(caption(QStringLiteral("Transfer to account"), transferBox_));
  transferAccount_ = new QComboBox(transferBox_);
  transferAccount_->setObjectName(QStringLiteral("schedule-form-transfer-account"));
  transferAccount_->setAccessibleName(QStringLiteral("Transfer to account"));
  QObject::connect(transferAccount_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = transferAccount_->itemData(index);
    if (id.isValid()) chooseTransferAccount(id.toLongLong());
  });
  transferColumn_->addWidget(transferAccount_);
  transferColumn_->addWidget(caption(QStringLiteral("Transfer amount"), transferBox_));
  auto* transferRow = new QHBoxLayout;
  transferPrefix_ = plainLabel(transferBox_);
  transferPrefix_->setObjectName(QStringLiteral("schedule-form-transfer-amount-prefix"));
  transferAmount_ =
      lineField(QStringLiteral("schedule-form-transfer-amount"), QStringLiteral("Transfer amount"), transferBox_);
  transferAmount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  transferAmount_->setText(form_.transferAmountText);
  formulas.attachTo(*transferAmount_);
  transferRow->addWidget(transferPrefix_);
  transferRow->addWidget(transferAmount_, 1);
  transferColumn_->addLayout(transferRow);
  transferColumn_->addWidget(helperLine(QStringLiteral("schedule-form-transfer-amount-hint"),
                                        QStringLiteral("Defaults to the amount; differs only for multi-currency"),
                                        transferBox_));
  new EvaluateOnLeave(*transferAmount_, [this](const QString& text) {
    return expressionResultText(
        text, container_.read(numberMarksProvider),
        ExpressionResultOptions{false, placesOf(form_.transferAccountId), transferFx_.get()});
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
    categorySlot_->layout()->addWidget(caption(QStringLiteral("Category (optional)"), categorySlot_));
    auto* split = lineField(QStringLiteral("schedule-form-category-split"), QStringLiteral("Category (optional)"),
                            categorySlot_);
    split->setText(QStringLiteral("Split"));
    split->setEnabled(false);
    categorySlot_->layout()->addWidget(split);
  }
  column->addWidget(categorySlot_);

  column->addWidget(caption(QStringLiteral("Comment (optional)"), body));
  comment_ = lineField(QStringLiteral("schedule-form-comment"), QStringLiteral("Comment (optional)"), body);
  comment_->setText(form_.commentText);
  column->addWidget(comment_);

  column->addWidget(caption(QStringLiteral("Frequency"), body));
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
  countMode_ = segmented(countBox_, countRow,
                         {{0, "Continuous", "schedule-form-continuous"}, {1, "Numbered", "schedule-form-numbered"}});
  QObject::connect(countMode_, &QButtonGroup::idClicked, this, [this](int id) {
    form_.numbered = id == 1;
    redraw();
  });
  countColumn->addLayout(countRow);
  countField_ = new QWidget(countBox_);
  auto* countFieldColumn = new QVBoxLayout(countField_);
  countFieldColumn->setContentsMargins(0, 0, 0, 0);
  countFieldColumn->addWidget(caption(QStringLiteral("Number of payments"), countField_));
  count_ = lineField(QStringLiteral("schedule-form-count"), QStringLiteral("Number of payments"), countField_);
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

  column->addWidget(caption(QStringLiteral("Reminder lead days (optional)"), body));
  auto* leadRow = new QHBoxLayout;
  leadDays_ = lineField(QStringLiteral("schedule-form-lead-days"), QStringLiteral("Reminder lead days (optional)"),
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
  leadRow->addWidget(caption(QStringLiteral("days"), body));
  column->addLayout(leadRow);
  auto* leadHelp = helperLine(QStringLiteral("schedule-form-lead-days-help"), kLeadDaysHelp, body);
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
  auto* subtitle = helperLine(QStringLiteral("schedule-form-automatic-subtitle"),
                              QStringLiteral("Posts without manual confirmation"), body);
  subtitle->setContentsMargins(24, 0, 0, 0);
  column->addWidget(subtitle);
}

void ScheduleFormDialog::buildPayeeField() {
  const QString text = payeeTextNow();
  delete std::exchange(payeeField_, nullptr);
  QStringList names;
  for (const Payee& payee : payees_) names << payee.name;
  NameAutocompleteField::Parts parts;
  parts.label = QStringLiteral("Payee (optional)");
  parts.initialText = text;
  parts.names = names;
  parts.onSelected = [this](const QString& name) { applyPayeeDefault(name); };
  payeeField_ = new NameAutocompleteField(std::move(parts), payeeSlot_);
  payeeField_->field().setObjectName(QStringLiteral("schedule-form-payee"));
  payeeSlot_->layout()->addWidget(payeeField_);
}

void ScheduleFormDialog::buildCategoryField() {
  if (form_.holdsLines) return;
  const QString text = categoryTextNow();
  delete std::exchange(categoryField_, nullptr);
  QStringList names;
  for (const Category& category : categories_) names << category.name;
  NameAutocompleteField::Parts parts;
  parts.label = QStringLiteral("Category (optional)");
  parts.initialText = text;
  parts.names = names;
  categoryField_ = new NameAutocompleteField(std::move(parts), categorySlot_);
  categoryField_->field().setObjectName(QStringLiteral("schedule-form-category"));
  categorySlot_->layout()->addWidget(categoryField_);
}

QString ScheduleFormDialog::payeeTextNow() const {
  if (payeeField_ != nullptr) return payeeField_->field().text();
  return rememberedPayeeText_.value_or(initialPayeeText_);
}

QString ScheduleFormDialog::categoryTextNow() const {
  if (categoryField_ != nullptr) return categoryField_->field().text();
  return rememberedCategoryText_.value_or(initialCategoryText_);
}

// Whatever changed, the dialog is drawn again from the form.
void ScheduleFormDialog::redraw() {
  if (!form_.accountId.has_value() && !accounts_.empty()) form_.accountId = accounts_.front().id;
  fillAccounts();
  if (QAbstractButton* button = types_->button(code(form_.type))) button->setChecked(true);
  const bool transfer = form_.type == TransactionType::transfer;
  transferBox_->setVisible(transfer);
  payeeSlot_->setVisible(!transfer);
  fillTransferAccounts();
  const bool once = form_.frequency == FrequencyType::once;
  countBox_->setVisible(!once);
  if (QAbstractButton* mode = countMode_->button(form_.numbered ? 1 : 0)) mode->setChecked(true);
  countField_->setVisible(!once && form_.numbered);
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  startDate_->setText(words->scheduleStartDate(container_.read(loftdeskDateFormatProvider).shortDate(form_.startDate)));
  amountHint_->setVisible(formulaHint_);
  showMoneyStyles();
  showLeadDaysNotice();
  showError();
  showSaving();
}

void ScheduleFormDialog::fillAccounts() {
  const QSignalBlocker quiet(account_);
  account_->clear();
  for (const Account& account : accounts_) account_->addItem(account.name, account.id);
  account_->setCurrentIndex(form_.accountId.has_value() ? account_->findData(QVariant::fromValue(*form_.accountId))
                                                        : -1);
}

void ScheduleFormDialog::fillTransferAccounts() {
  const QSignalBlocker quiet(transferAccount_);
  transferAccount_->clear();
  for (const Account& account : accounts_) {
    if (account.id == form_.accountId && account.id != form_.transferAccountId) continue;
    transferAccount_->addItem(account.name, account.id);
  }
  transferAccount_->setCurrentIndex(
      form_.transferAccountId.has_value() ? transferAccount_->findData(QVariant::fromValue(*form_.transferAccountId))
                                          : -1);
}

int ScheduleFormDialog::placesOf(std::optional<qint64> accountId) const {
  if (!accountId.has_value()) return 2;
  const auto found = styles_.find(*accountId);
  return found != styles_.end() ? found->second.decimalPlaces : 2;
}

QString ScheduleFormDialog::prefixOf(std::optional<qint64> accountId) const {
  if (!accountId.has_value()) return {};
  const auto found = styles_.find(*accountId);
  if (found == styles_.end() || found->second.isPending() || found->second.symbol.isEmpty()) return {};
  return found->second.symbol + QLatin1Char(' ');
}

QString ScheduleFormDialog::entryText(const Decimal& value) const {
  return amountEntryText(value, container_.read(numberMarksProvider));
}

// The prefixes and the echo lines follow the accounts, their places and the
// formula functions.
void ScheduleFormDialog::showMoneyStyles() {
  if (amount_ == nullptr) return;
  amountPrefix_->setText(prefixOf(form_.accountId));
  amountPrefix_->setVisible(!amountPrefix_->text().isEmpty());
  const std::optional<qint64> target = form_.transferAccountId.has_value() ? form_.transferAccountId : form_.accountId;
  transferPrefix_->setText(prefixOf(target));
  transferPrefix_->setVisible(!transferPrefix_->text().isEmpty());
  delete amountUnderstood_;
  amountUnderstood_ = new UnderstoodAmountLine(
      *amount_, container_,
      UnderstoodAmountParts{placesOf(form_.accountId), true, true, false,
                            form_.accountId.has_value() ? fx_.get() : nullptr},
      amount_->parentWidget());
  amountUnderstood_->setObjectName(QStringLiteral("schedule-form-amount-understood"));
  amountColumn_->insertWidget(2, amountUnderstood_);
  delete transferUnderstood_;
  transferUnderstood_ = new UnderstoodAmountLine(
      *transferAmount_, container_,
      UnderstoodAmountParts{placesOf(form_.transferAccountId), true, true, false,
                            form_.transferAccountId.has_value() ? transferFx_.get() : nullptr},
      transferBox_);
  transferUnderstood_->setObjectName(QStringLiteral("schedule-form-transfer-amount-understood"));
  transferColumn_->insertWidget(4, transferUnderstood_);
}

void ScheduleFormDialog::showLeadDaysNotice() {
  const QString text = leadDays_->text().trimmed();
  bool whole = false;
  const qlonglong days = text.toLongLong(&whole);
  const bool off = !text.isEmpty() && (!whole || days < 1);
  leadDaysOff_->setVisible(off);
  wontFire_->parentWidget()->setVisible(!text.isEmpty() && !off);
}

void ScheduleFormDialog::showError() {
  error_->setText(form_.errorText.value_or(QString()));
  error_->setVisible(form_.errorText.has_value());
}

void ScheduleFormDialog::showSaving() {
  save_->setEnabled(!form_.saving);
  cancel_->setEnabled(!form_.saving);
  savingCircle_->setVisible(form_.saving);
  save_->setText(form_.saving ? QString() : (isEdit() ? QStringLiteral("Save") : QStringLiteral("Add")));
}

void ScheduleFormDialog::chooseType(TransactionType type) {
  rememberedPayeeText_ = payeeTextNow();
  rememberedCategoryText_ = categoryTextNow();
  form_.type = type;
  redraw();
}

void ScheduleFormDialog::chooseTransferAccount(std::optional<qint64> id) {
  if (id != form_.transferAccountId) transferAmount_->clear();
  form_.transferAccountId = id;
  redraw();
}

void ScheduleFormDialog::applyPayeeDefault(const QString& name) {
  if (!categoryTextNow().trimmed().isEmpty() || categoryField_ == nullptr) return;
  const auto payee = std::find_if(payees_.begin(), payees_.end(), [&](const Payee& row) { return row.name == name; });
  if (payee == payees_.end() || !payee->defaultCategoryId.has_value()) return;
  const auto category = std::find_if(categories_.begin(), categories_.end(),
                                     [&](const Category& row) { return row.id == *payee->defaultCategoryId; });
  if (category == categories_.end()) return;
  categoryField_->field().setText(category->name);
  categoryField_->field().deselect();
}

// Once a letter shows a formula, the hint stays and the echo lines follow
// the app-wide function source.
void ScheduleFormDialog::noteLetters() {
  if (!formulaHint_ && (hasLetter(amount_->text()) || hasLetter(transferAmount_->text()))) {
    formulaHint_ = true;
    amountHint_->setVisible(true);
  }
  if (!formulaHint_ || std::exchange(watchingFunctions_, true)) return;
  container_.observe(this, amountFunctionSourceProvider, [this](const auto&) {
    // The echo lines read the source again.
    if (amountUnderstood_ != nullptr) amountUnderstood_->refresh();
    if (transferUnderstood_ != nullptr) transferUnderstood_->refresh();
  });
}

QDate ScheduleFormDialog::dueDay() const {
  return form_.existing.has_value() ? form_.existing->nextDate : form_.startDate;
}

void ScheduleFormDialog::openDatePicker() {
  auto* picker = new LoftdeskDatePicker(DatePickerParts{kFirstDay, form_.startDate, kLastDay},
                                        OrderedDateDelegate(container_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(container_.read(regionLocaleProvider)), this);
  picker->setObjectName(QStringLiteral("schedule-form-date-picker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<ScheduleFormDialog> self = this;
  QObject::connect(picker, &QDialog::accepted, this, [self, picker] {
    ScheduleFormDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    if (const std::optional<QDate> day = picker->chosen()) {
      dialog->form_.startDate = *day;
      dialog->redraw();
    }
  });
  picker->open();
}

void ScheduleFormDialog::collect() {
  form_.amountText = amount_->text();
  form_.transferAmountText = transferAmount_->text();
  form_.payeeText = payeeTextNow();
  form_.categoryText = categoryTextNow();
  form_.commentText = comment_->text();
  form_.countText = count_->text();
  form_.leadDaysText = leadDays_->text();
  form_.automatic = automatic_->isChecked();
}

ScheduleFormState ScheduleFormDialog::form() const {
  ScheduleFormState now = form_;
  now.amountText = amount_->text();
  now.transferAmountText = transferAmount_->text();
  now.payeeText = payeeTextNow();
  now.categoryText = categoryTextNow();
  now.commentText = comment_->text();
  now.countText = count_->text();
  now.leadDaysText = leadDays_->text();
  now.automatic = automatic_->isChecked();
  return now;
}

void ScheduleFormDialog::runSave() {
  if (form_.saving) return;
  collect();
  ScheduleSaveContext context;
  context.database = container_.read(databaseProvider);
  context.portfolioId = container_.read(activePortfolioProvider);
  context.marks = container_.read(numberMarksProvider);
  context.dateFormat = container_.read(loftdeskDateFormatProvider);
  context.l10n = container_.read(liveCatalogueProvider);
  context.accountStyle = container_.read(accountMoneyStyleProvider, form_.accountId);
  context.transferStyle = container_.read(accountMoneyStyleProvider, form_.transferAccountId);
  StateContainer* const state = &container_;
  context.functionSource = [state] { return state->read(amountFunctionSourceProvider); };
  QFuture<ScheduleSaveOutcome> outcome = saveScheduleForm(form_, context);
  // Arithmetic was replaced by its result.
  if (amount_->text() != form_.amountText) amount_->setText(form_.amountText);
  if (transferAmount_->text() != form_.transferAmountText) transferAmount_->setText(form_.transferAmountText);
  showError();
  showSaving();
  if (!form_.saving) return;
  QPointer<ScheduleFormDialog> self = this;
  whenFinished(this, outcome, [self](const QFuture<ScheduleSaveOutcome>& done) {
    ScheduleFormDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    const ScheduleSaveOutcome settled =
        done.resultCount() > 0 ? done.result()
                               : ScheduleSaveOutcome(ScheduleSaveFailed{QStringLiteral("The schedule could not be saved.")});
    const bool closes = settleScheduleSave(dialog->form_, settled);
    dialog->showError();
    dialog->showSaving();
    if (closes) dialog->accept();
  });
}

void ScheduleFormDialog::reject() {
  if (form_.saving) return;
  QDialog::reject();
}

}  // namespace pv
