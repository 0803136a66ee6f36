#include "ui/accounts/form/account_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QCompleter>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/catalog_source.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/enums.h"
#include "core/future_watch.h"
#include "core/money.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "core/world_currencies.h"
#include "database/access/accounts/account_groups.h"
#include "database/access/accounts/accounts.h"
#include "database/access/accounts/banks.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/database.h"
#include "database/schema/web_address.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/accounts/form/growing_text_field.h"
#include "ui/accounts/form/manage_groups_dialog.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"

namespace pv {

namespace {

constexpr int kAprPlaces = 4;

QLineEdit* lineField(QWidget* parent, const QString& name, const QString& label, const QString& text = {}) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

QLabel* caption(QWidget* parent, const QString& text) { return plainLabel(text, parent); }

// The thin bar a field shows while its list loads.
QProgressBar* thinBusyBar(const QString& name, QWidget* parent) {
  QProgressBar* bar = busyBar(name, parent);
  bar->setMinimumWidth(0);
  bar->setMaximumWidth(QWIDGETSIZE_MAX);
  bar->setFixedHeight(4);
  return bar;
}

// The box layout, at any depth under `root`, that holds `widget`.
QLayout* layoutHolding(QLayout* root, QWidget* widget) {
  if (root->indexOf(widget) >= 0) return root;
  for (int i = 0; i < root->count(); ++i) {
    if (QLayout* inner = root->itemAt(i)->layout()) {
      if (QLayout* found = layoutHolding(inner, widget)) return found;
    }
  }
  return nullptr;
}

// Thrown inside the save's transaction when what the account would name is
// gone by then; nothing is written.
struct SaveRefused {
  MissingAccountReference missing;
};

QString refusalText(MissingAccountReference missing) {
  switch (missing) {
    case MissingAccountReference::kBank:
      return QStringLiteral("The chosen bank was deleted. Choose another or none.");
    case MissingAccountReference::kCurrency:
      return QStringLiteral("Choose a currency.");
    case MissingAccountReference::kGroup:
    case MissingAccountReference::kNone:
      break;
  }
  return QStringLiteral("Choose an account group.");
}

}  // namespace

AccountFormDialog::AccountFormDialog(StateContainer& container, std::optional<Account> account,
                                     std::optional<QString> defaultCode, QWidget* parent)
    : QDialog(parent), container_(container), account_(std::move(account)), defaultCode_(std::move(defaultCode)) {
  const bool edit = account_.has_value();
  setObjectName(QStringLiteral("account-form-dialog"));
  setWindowTitle(edit ? QStringLiteral("Edit account") : QStringLiteral("Add account"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(420 + 48);
  const NumberMarks marks = container_.read(numberMarksProvider);
  auto amountText = [&](const std::optional<Decimal>& stored) {
    return stored.has_value() ? amountEntryText(*stored, marks) : QStringLiteral("0");
  };
  auto* outer = new QVBoxLayout(this);
  auto* title = plainLabel(windowTitle(), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  outer->addWidget(title);
  // The fields scroll inside at most 70% of the window's height.
  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(QStringLiteral("account-form-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  body->setFixedWidth(420);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  if (parent != nullptr && parent->window() != nullptr) {
    scroll->setMaximumHeight(std::max(200, static_cast<int>(parent->window()->height() * 0.7)));
  }

  name_ = lineField(this, QStringLiteral("account-form-name"), QStringLiteral("Account name"),
                    edit ? account_->name : QString());
  column->addWidget(caption(this, QStringLiteral("Account name")));
  column->addWidget(name_);
  column->addWidget(fieldError(name_));

  auto* groupRow = new QHBoxLayout;
  group_ = new QComboBox(this);
  group_->setObjectName(QStringLiteral("account-form-group"));
  group_->setAccessibleName(QStringLiteral("Account group"));
  groupRow->addWidget(group_, 1);
  auto* manage = new QToolButton(this);
  manage->setObjectName(QStringLiteral("account-form-manage-groups"));
  manage->setIcon(appIcon(AppIcon::settings, QPalette::ButtonText));
  manage->setToolTip(QStringLiteral("Manage groups\u2026"));
  manage->setAccessibleName(QStringLiteral("Manage groups\u2026"));
  groupRow->addWidget(manage);
  column->addWidget(caption(this, QStringLiteral("Account group")));
  column->addLayout(groupRow);
  groupLoading_ = thinBusyBar(QStringLiteral("account-form-group-loading"), this);
  column->addWidget(groupLoading_);
  groupFailure_ = errorLine(QStringLiteral("account-form-group-failure"), this);
  column->addWidget(groupFailure_);
  QObject::connect(group_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = group_->itemData(index);
    if (id.isValid()) groupId_ = id.toLongLong();
  });
  QObject::connect(manage, &QToolButton::clicked, this, [this] {
    auto* dialog = new ManageGroupsDialog(container_, [self = QPointer<AccountFormDialog>(this)](qint64 id) {
      if (self != nullptr) self->chooseGroup(id);
    }, this);
    dialog->open();
  });

  bankSlot_ = new QWidget(this);
  bankSlot_->setObjectName(QStringLiteral("account-form-bank-slot"));
  new QVBoxLayout(bankSlot_);
  bankSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  // The bank field brings its own label and hint.
  column->addWidget(bankSlot_);

  number_ = lineField(this, QStringLiteral("account-form-number"), QStringLiteral("Account number"),
                      edit ? account_->number : QString());
  column->addWidget(caption(this, QStringLiteral("Account number")));
  column->addWidget(number_);

  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("account-form-type"));
  type_->setAccessibleName(QStringLiteral("Account type"));
  type_->addItem(QStringLiteral("Not set"));
  const std::pair<AccountType, const char*> types[] = {{AccountType::checking, "Checking"},
                                                       {AccountType::savings, "Savings"},
                                                       {AccountType::credit, "Credit"},
                                                       {AccountType::cash, "Cash"},
                                                       {AccountType::investment, "Investment"}};
  const std::optional<AccountType> storedType =
      edit ? fromCodeOrNull<AccountType>(account_->accountType.has_value()
                                             ? std::optional<int>(static_cast<int>(*account_->accountType))
                                             : std::nullopt)
           : std::nullopt;
  for (const auto& [type, text] : types) {
    type_->addItem(QString::fromLatin1(text), code(type));
    if (storedType == type) type_->setCurrentIndex(type_->count() - 1);
  }
  column->addWidget(caption(this, QStringLiteral("Account type")));
  column->addWidget(type_);

  auto* money = new QHBoxLayout;
  auto* balanceColumn = new QVBoxLayout;
  balance_ = lineField(this, QStringLiteral("account-form-balance"), QStringLiteral("Opening balance"),
                       amountText(edit ? std::optional<Decimal>(account_->initialBalance) : std::nullopt));
  balanceColumn->addWidget(caption(this, QStringLiteral("Opening balance")));
  balanceColumn->addWidget(balance_);
  balanceColumn->addWidget(fieldError(balance_));
  money->addLayout(balanceColumn, 1);
  currencySlot_ = new QVBoxLayout;
  currencySlot_->addWidget(caption(this, QStringLiteral("Currency")));
  currencyLoading_ = thinBusyBar(QStringLiteral("account-form-currency-loading"), this);
  currencySlot_->addWidget(currencyLoading_);
  currencyFailure_ = errorLine(QStringLiteral("account-form-currency-failure"), this);
  currencySlot_->addWidget(currencyFailure_);
  currencySlot_->addStretch();
  money->addLayout(currencySlot_, 1);
  column->addLayout(money);

  auto* limits = new QHBoxLayout;
  auto* limitColumn = new QVBoxLayout;
  limit_ = lineField(this, QStringLiteral("account-form-limit"), QStringLiteral("Balance limit"),
                     amountText(edit ? std::optional<Decimal>(account_->balanceLimit) : std::nullopt));
  limitColumn->addWidget(caption(this, QStringLiteral("Balance limit")));
  limitColumn->addWidget(limit_);
  limitColumn->addWidget(fieldError(limit_));
  auto* aprColumn = new QVBoxLayout;
  apr_ = lineField(this, QStringLiteral("account-form-apr"), QStringLiteral("APR %"),
                   amountText(edit ? std::optional<Decimal>(account_->apr) : std::nullopt));
  aprColumn->addWidget(caption(this, QStringLiteral("APR %")));
  aprColumn->addWidget(apr_);
  auto* places = new QLabel(QStringLiteral("4 decimal places"), this);
  places->setForegroundRole(QPalette::PlaceholderText);
  aprColumn->addWidget(places);
  aprColumn->addWidget(fieldError(apr_));
  limits->addLayout(limitColumn, 1);
  limits->addLayout(aprColumn, 1);
  column->addLayout(limits);
  auto* hint = new QLabel(QStringLiteral("For a credit limit, type a negative number. A positive number is an amount "
                                         "you keep in reserve."),
                          this);
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(hint);

  comment_ = new GrowingTextField(edit ? account_->comment : QString(), 1, 3, this);
  comment_->setObjectName(QStringLiteral("account-form-comment"));
  comment_->setPlaceholderText(QStringLiteral("Comment"));
  comment_->setAccessibleName(QStringLiteral("Comment"));
  QObject::connect(comment_, &QPlainTextEdit::textChanged, this, [this] {
    if (scroll_ != nullptr) fitScroll();
  });
  column->addWidget(caption(this, QStringLiteral("Comment")));
  column->addWidget(comment_);
  loginUrl_ = lineField(this, QStringLiteral("account-form-login"), QStringLiteral("Login page URL (optional)"),
                        edit ? account_->loginUrl.value_or(QString()) : QString());
  column->addWidget(caption(this, QStringLiteral("Login page URL (optional)")));
  column->addWidget(loginUrl_);
  auto* loginHint = new QLabel(QStringLiteral("A bare web address only \u2014 never paste a link containing a password "
                                              "or token. Falls back to the bank's website when left blank."),
                               this);
  loginHint->setWordWrap(true);
  loginHint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(loginHint);
  column->addWidget(fieldError(loginUrl_));
  closed_ = new QCheckBox(QStringLiteral("This account is closed"), this);
  closed_->setObjectName(QStringLiteral("account-form-closed"));
  closed_->setChecked(edit && account_->isClosed);
  column->addWidget(closed_);
  error_ = plainLabel(this);
  error_->setObjectName(QStringLiteral("account-form-error"));
  error_->setWordWrap(true);
  QPalette red = error_->palette();
  red.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
  error_->setPalette(red);
  error_->hide();
  column->addWidget(error_);
  scroll->setWidget(body);
  scroll_ = scroll;
  outer->addWidget(scroll);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("account-form-cancel"));
  save_ = new QPushButton(edit ? QStringLiteral("Save") : QStringLiteral("Add"), this);
  save_->setObjectName(QStringLiteral("account-form-save"));
  cancel_->setAutoDefault(false);
  save_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });

  // A formula is replaced by its value, in the currency's digits, on leaving.
  auto evaluateIn = [this, marks](QLineEdit* field, std::function<int()> digits) {
    new EvaluateOnLeave(*field, [marks, digits = std::move(digits)](const QString& text) {
      return expressionResultText(text, marks, ExpressionResultOptions{false, digits(), nullptr});
    });
  };
  evaluateIn(balance_, [this] { return currencyDigits(); });
  evaluateIn(limit_, [this] { return currencyDigits(); });
  evaluateIn(apr_, [] { return kAprPlaces; });
  // Digits, both marks, a minus and the operators; no function names.
  MoneyInputFormatter filter;
  filter.allowNegative = true;
  filter.allowArithmetic = true;
  for (QLineEdit* field : {balance_, limit_, apr_}) {
    filter.attachTo(*field);
    const bool apr = field == apr_;
    auto* echo = new UnderstoodAmountLine(
        *field, container_, UnderstoodAmountParts{apr ? kAprPlaces : currencyDigits(), true, true, false, nullptr}, body);
    echo->setObjectName(field->objectName() + QStringLiteral("-understood"));
    if (auto* box = qobject_cast<QBoxLayout*>(layoutHolding(column, field))) box->insertWidget(box->indexOf(field) + 1, echo);
  }

  // "Next" on a one-line field moves on through the form in reading order.
  for (QLineEdit* field : {name_, number_, balance_, limit_, apr_, loginUrl_}) {
    QObject::connect(field, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  }
  manage_ = manage;

  if (edit) groupId_ = account_->groupId;
  container_.observe(this, accountGroupsStreamProvider, [this](const auto&) { showGroups(); });
  container_.observe(this, currenciesStreamProvider, [this](const auto&) { showCurrency(); });
  container_.observe(this, banksStreamProvider, [this](const auto&) { showGroups(); });
  showGroups();
  showCurrency();
  orderFocus();
  name_->setFocus();
}

// As tall as the fields, up to the limit; past it they scroll.
void AccountFormDialog::fitScroll() {
  scroll_->setMinimumHeight(std::min(scroll_->widget()->sizeHint().height(), scroll_->maximumHeight()));
}

void AccountFormDialog::orderFocus() {
  std::vector<QWidget*> order{name_, group_, manage_};
  if (bank_ != nullptr) order.push_back(bank_);
  order.insert(order.end(), {number_, type_, balance_});
  if (currency_ != nullptr) order.push_back(&currency_->box());
  order.insert(order.end(), {limit_, apr_, comment_, loginUrl_, closed_, cancel_, save_});
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  if (scroll_ != nullptr) fitScroll();
}

AccountFormDialog::~AccountFormDialog() = default;

QLabel* AccountFormDialog::fieldError(QLineEdit* field) {
  auto* label = plainLabel(this);
  label->setObjectName(field->objectName() + QStringLiteral("-error"));
  label->setWordWrap(true);
  QPalette red = label->palette();
  red.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
  label->setPalette(red);
  label->hide();
  fieldErrors_.push_back(label);
  return label;
}

void AccountFormDialog::chooseGroup(qint64 groupId) {
  groupId_ = groupId;
  showGroups();
}

void AccountFormDialog::chooseCurrency(const QString& code) {
  code_ = code;
  showCurrency();
}

void AccountFormDialog::showGroups() {
  const AsyncValue<std::vector<AccountGroup>> groups = container_.read(accountGroupsStreamProvider);
  groupLoading_->setVisible(groups.isLoading());
  const AsyncError* groupsFailed = groups.errorOrNull();
  groupFailure_->setVisible(groupsFailed != nullptr);
  if (groupsFailed != nullptr) groupFailure_->setText(errorText(groupsFailed->error));
  if (!groups.isLoading() && groups.errorOrNull() == nullptr) {
    const std::vector<AccountGroup>& list = groups.value();
    if (!std::exchange(groupDefaulted_, true) && !groupId_.has_value()) {
      if (!list.empty()) {
        groupId_ = list.front().id;
      } else if (AppDatabase* db = container_.read(databaseProvider)) {
        whenFinished(this, ensureDefaultAccountGroup(*db), [this](const QFuture<qint64>& made) {
          try {
            chooseGroup(QFuture<qint64>(made).result());
          } catch (...) {
            fail(container_.read(liveCatalogueProvider)->accountsSaveFailed(errorText(std::current_exception())));
          }
        });
      }
    }
    group_->clear();
    for (const AccountGroup& group : list) {
      group_->addItem(group.name, group.id);
      if (groupId_ == group.id) group_->setCurrentIndex(group_->count() - 1);
    }
    if (group_->findData(groupId_.has_value() ? QVariant(*groupId_) : QVariant()) < 0) group_->setCurrentIndex(-1);
  }
  // The bank field, once the banks have come.
  const AsyncValue<std::vector<Bank>> banks = container_.read(banksStreamProvider);
  if (!bankShown_ && !banks.isLoading() && banks.errorOrNull() == nullptr) {
    const std::shared_ptr<CatalogSource> catalog = container_.read(catalogSourceProvider);
    if (catalog != nullptr) {
      bankShown_ = true;
      QString current;
      if (account_.has_value() && account_->bankId.has_value()) {
        for (const Bank& bank : banks.value()) {
          if (bank.id == *account_->bankId) current = bank.name;
        }
      }
      auto* picker = new BankPicker(
          *catalog, banks.value(), [this](const std::optional<BankPick>& pick) { bankPick_ = pick; }, current,
          bankSlot_);
      picker->setObjectName(QStringLiteral("account-form-bank"));
      bankSlot_->layout()->addWidget(picker);
      bank_ = &picker->field();
      QObject::connect(bank_, &QLineEdit::returnPressed, this, [this] {
        if (!bank_->suggestionList()->popup()->isVisible()) focusNextChild();
      });
      orderFocus();
    }
  }
}

void AccountFormDialog::showCurrency() {
  const AsyncValue<std::vector<Currency>> currencies = container_.read(currenciesStreamProvider);
  currencyLoading_->setVisible(currencies.isLoading());
  const AsyncError* failed = currencies.errorOrNull();
  currencyFailure_->setVisible(failed != nullptr);
  if (failed != nullptr) currencyFailure_->setText(errorText(failed->error));
  // The picker shows its own label; the slot's caption stands in for it meanwhile.
  currencySlot_->itemAt(0)->widget()->setVisible(!currencies.hasData() && currency_ == nullptr);
  if (!currencies.hasData()) return;
  if (!std::exchange(currencyDefaulted_, true)) {
    std::optional<QString> code;
    if (account_.has_value() && account_->currencyId.has_value()) {
      for (const Currency& currency : currencies.value()) {
        if (currency.id == *account_->currencyId) code = currency.code;
      }
    }
    const bool hasDefault = defaultCode_.has_value() && !defaultCode_->isEmpty();
    code_ = code.has_value() ? code : hasDefault ? defaultCode_ : QStringLiteral("USD");
    codeAtOpen_ = *code_;
  }
  delete currency_;
  currency_ = new CurrencyPickerField(
      CurrencyPickerInputs{code_.value_or(QString()), [this](const QString& code) { code_ = code; },
                           currencies.value(), std::nullopt, std::nullopt, std::nullopt},
      this);
  currencySlot_->insertWidget(1, currency_);
  orderFocus();
}

int AccountFormDialog::currencyDigits() const {
  const QString code = code_.value_or(QStringLiteral("USD"));
  const AsyncValue<std::vector<Currency>> currencies = container_.read(currenciesStreamProvider);
  if (!currencies.isLoading() && currencies.errorOrNull() == nullptr) {
    const Currency* lowest = nullptr;
    for (const Currency& currency : currencies.value()) {
      if (currency.code == code && (lowest == nullptr || currency.id < lowest->id)) lowest = &currency;
    }
    if (lowest != nullptr) return static_cast<int>(lowest->decimalPlaces);
  }
  return minorUnitDigitsOf(code);
}

QString AccountFormDialog::currencyLabel(const QString& code) const {
  if (const WorldCurrency* world = worldCurrencyByCode(code); world != nullptr && world->code == code) {
    return world->label();
  }
  const AsyncValue<std::vector<Currency>> currencies = container_.read(currenciesStreamProvider);
  if (!currencies.isLoading() && currencies.errorOrNull() == nullptr) {
    for (const Currency& currency : currencies.value()) {
      if (currency.code == code && !currency.name.trimmed().isEmpty()) {
        return code + QStringLiteral(" \u2014 ") + currency.name;
      }
    }
  }
  return code;
}

std::optional<int> AccountFormDialog::placesUnlessStored(const QString& text, const std::optional<Decimal>& stored,
                                                         int places) const {
  if (!stored.has_value()) return places;
  const std::optional<Decimal> read = amountOf(text, places);
  return read.has_value() && *read == *stored ? std::nullopt : std::optional<int>(places);
}

std::optional<Decimal> AccountFormDialog::amountOf(const QString& text, int places) const {
  return parseAmount(text.trimmed(), container_.read(numberMarksProvider), AmountParseOptions{places, true, nullptr});
}

bool AccountFormDialog::validateFields() {
  for (QLabel* label : fieldErrors_) label->hide();
  auto show = [this](QLineEdit* field, const QString& words) {
    auto* label = findChild<QLabel*>(field->objectName() + QStringLiteral("-error"));
    label->setText(words);
    label->show();
  };
  bool ok = true;
  if (const std::optional<QString> words =
          Validate::text(name_->text(), QStringLiteral("name"), QStringLiteral("Account name"))
              .messageFor(QStringLiteral("name"))) {
    show(name_, *words);
    ok = false;
  }
  // The shared amount rule: formulas, the field's places unless the text is
  // the stored value, and the two-readings check at the field's places.
  const NumberMarks marks = container_.read(numberMarksProvider);
  auto checkAmount = [&](QLineEdit* field, const QString& label, int places, std::optional<Decimal> stored) {
    AmountRule rule;
    rule.required = false;
    rule.expression = true;
    rule.ambiguityDecimalPlaces = places;
    rule.maxDecimalPlaces = placesUnlessStored(field->text(), stored, places);
    rule.field = field->objectName();
    rule.label = label;
    if (const std::optional<QString> words =
            AmountValidationMessages::messageIn(Validate::amount(field->text(), marks, rule), this, rule.field)) {
      show(field, *words);
      ok = false;
    }
  };
  const int digits = currencyDigits();
  checkAmount(balance_, QStringLiteral("Opening balance"), digits,
              account_.has_value() ? std::optional<Decimal>(account_->initialBalance) : std::nullopt);
  checkAmount(limit_, QStringLiteral("Balance limit"), digits,
              account_.has_value() ? std::optional<Decimal>(account_->balanceLimit) : std::nullopt);
  checkAmount(apr_, QStringLiteral("APR"), kAprPlaces,
              account_.has_value() ? std::optional<Decimal>(account_->apr) : std::nullopt);
  const QString login = loginUrl_->text().trimmed();
  if (!login.isEmpty() && !openableWebAddress(login).has_value()) {
    show(loginUrl_, QStringLiteral("Enter a valid http(s) URL."));
    ok = false;
  }
  // A bank that is not yet one of the document's is made on save.
  if (bankPick_.has_value() && !bankPick_->bankId.has_value()) {
    if (const std::optional<QString> words =
            Validate::text(bankPick_->name, QStringLiteral("bank"), QStringLiteral("Bank name"), TextRule{.required = false})
                .messageFor(QStringLiteral("bank"))) {
      fail(*words);
      ok = false;
    }
  }
  return ok;
}

void AccountFormDialog::fail(const QString& words) {
  error_->setText(words);
  error_->show();
}

void AccountFormDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  save_->setEnabled(!saving);
}

void AccountFormDialog::save() {
  if (saving_) return;
  error_->hide();
  if (!validateFields()) return;
  const int digits = currencyDigits();
  // The stored amount stands when the text reads as exactly it.
  auto settle = [&](QLineEdit* field, int places, std::optional<Decimal> stored, bool blankIsZero)
      -> std::optional<Decimal> {
    if (field->text().trimmed().isEmpty()) return blankIsZero ? std::optional<Decimal>(Decimal()) : std::nullopt;
    if (!placesUnlessStored(field->text(), stored, places).has_value()) return stored;
    return amountOf(field->text(), places);
  };
  const bool edit = account_.has_value();
  const std::optional<Decimal> balance =
      settle(balance_, digits, edit ? std::optional<Decimal>(account_->initialBalance) : std::nullopt, false);
  const std::optional<Decimal> limit =
      settle(limit_, digits, edit ? std::optional<Decimal>(account_->balanceLimit) : std::nullopt, true);
  const std::optional<Decimal> apr =
      settle(apr_, kAprPlaces, edit ? std::optional<Decimal>(account_->apr) : std::nullopt, true);
  if (!balance.has_value() || !limit.has_value() || !apr.has_value()) {
    return fail(QStringLiteral("Balance, limit, and APR must be valid numbers."));
  }
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return fail(QStringLiteral("Account name is required."));
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return;
  const Amounts amounts{*balance, *limit, *apr};
  QPointer<AccountFormDialog> self = this;
  // The remaining checks, after the name check of a new account.
  auto afterName = [self, amounts, name] {
    if (self == nullptr) return;
    // A group deleted while the form was open counts as none; while the list
    // is still loading, the group the form holds stands.
    const AsyncValue<std::vector<AccountGroup>> groups = self->container_.read(accountGroupsStreamProvider);
    bool live = groups.isLoading() && self->groupId_.has_value();
    if (!groups.isLoading() && groups.errorOrNull() == nullptr && self->groupId_.has_value()) {
      for (const AccountGroup& group : groups.value()) live = live || group.id == *self->groupId_;
    }
    if (!live) return self->fail(QStringLiteral("Choose an account group."));
    if (!self->code_.has_value() || self->code_->isEmpty()) return self->fail(QStringLiteral("Choose a currency."));
    if (!self->account_.has_value() || *self->code_ == self->codeAtOpen_) return self->write(amounts);
    AppDatabase* database = self->container_.read(databaseProvider);
    if (database == nullptr) return;
    const QString newCode = *self->code_;
    whenFinished(self.data(), countAmountsFinerThan(*database, self->account_->id, minorUnitDigitsOf(newCode)),
                 [self, amounts, name, newCode](const QFuture<qint64>& counted) {
                   qint64 finer = 0;
                   try {
                     finer = QFuture<qint64>(counted).result();
                   } catch (...) {
                     finer = 0;
                   }
                   const QString body = self->container_.read(liveCatalogueProvider)
                                            ->accountsCurrencyChangeBody(name, self->currencyLabel(newCode),
                                                                         self->currencyLabel(self->codeAtOpen_),
                                                                         static_cast<int>(finer), newCode);
                   auto* question = new QDialog(self.data());
                   question->setObjectName(QStringLiteral("account-currency-question"));
                   question->setWindowTitle(QStringLiteral("Change this account\u2019s currency?"));
                   question->setAttribute(Qt::WA_DeleteOnClose);
                   auto* column = new QVBoxLayout(question);
                   column->addWidget(new QLabel(QStringLiteral("Change this account\u2019s currency?"), question));
                   auto* text = plainLabel(body, question);
                   text->setObjectName(QStringLiteral("account-currency-question-body"));
                   text->setWordWrap(true);
                   column->addWidget(text);
                   auto* row = new QHBoxLayout;
                   auto* no = new QPushButton(QStringLiteral("Cancel"), question);
                   no->setObjectName(QStringLiteral("account-currency-cancel"));
                   auto* yes = new QPushButton(QStringLiteral("Change currency"), question);
                   yes->setObjectName(QStringLiteral("account-currency-change"));
                   row->addStretch();
                   row->addWidget(no);
                   row->addWidget(yes);
                   column->addLayout(row);
                   QObject::connect(no, &QPushButton::clicked, question, &QDialog::reject);
                   QObject::connect(yes, &QPushButton::clicked, question, &QDialog::accept);
                   QObject::connect(question, &QDialog::finished, self.data(), [self, amounts](int result) {
                     if (self != nullptr && result == QDialog::Accepted) self->write(amounts);
                   });
                   question->open();
                 });
  };
  if (edit) return afterName();
  whenFinished(this, accountNameExists(*db, name), [self, name, afterName](const QFuture<bool>& exists) {
    bool taken = false;
    try {
      taken = QFuture<bool>(exists).result();
    } catch (...) {
      taken = false;
    }
    if (self == nullptr) return;
    if (taken) return self->fail(self->container_.read(liveCatalogueProvider)->accountsFormNameExists(name));
    afterName();
  });
}

void AccountFormDialog::write(const Amounts& amounts) {
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr || saving_) return;
  setSaving(true);
  const bool edit = account_.has_value();
  const std::optional<BankPick> pick = bankPick_;
  const std::optional<qint64> startBank = edit ? account_->bankId : std::nullopt;
  const bool currencyChanged = !edit || *code_ != codeAtOpen_;
  const QString code = *code_;
  const std::optional<qint64> currencyId = edit ? account_->currencyId : std::nullopt;
  const QString login = loginUrl_->text().trimmed();
  const QVariant typeCode = type_->currentData();
  const std::optional<AccountType> type =
      typeCode.isValid() ? fromCodeOrNull<AccountType>(std::optional<int>(typeCode.toInt())) : std::nullopt;
  NewAccount fields;
  fields.name = name_->text().trimmed();
  fields.initialBalance = amounts.balance;
  fields.groupId = groupId_;
  fields.number = number_->text().trimmed();
  fields.isClosed = closed_->isChecked();
  fields.comment = comment_->toPlainText().trimmed();
  fields.balanceLimit = amounts.limit;
  fields.apr = amounts.apr;
  fields.loginUrl = login.isEmpty() ? std::nullopt : std::optional<QString>(login);
  fields.accountType = type;
  const std::optional<qint64> accountId = edit ? std::optional<qint64>(account_->id) : std::nullopt;
  QFuture<std::optional<AccountRenameFormulas>> written = db->transaction<std::optional<AccountRenameFormulas>>(
      [db, pick, startBank, currencyChanged, code, currencyId, fields, accountId](TransactionContext& tx) mutable {
        std::optional<qint64> bankId = startBank;
        if (pick.has_value()) {
          bankId = pick->bankId.has_value()
                       ? *pick->bankId
                       : getOrCreateBank(*db, tx, pick->catalogId.isEmpty() ? std::nullopt
                                                                            : std::optional<QString>(pick->catalogId),
                                         pick->country, pick->name.trimmed());
        }
        fields.bankId = bankId;
        fields.currencyId = currencyChanged ? std::optional<qint64>(findOrCreateCurrency(*db, tx, code)) : currencyId;
        if (!fields.groupId.has_value()) throw SaveRefused{MissingAccountReference::kGroup};
        const MissingAccountReference missing =
            missingAccountReference(tx, fields.groupId, fields.bankId, fields.currencyId);
        if (missing != MissingAccountReference::kNone) throw SaveRefused{missing};
        if (!accountId.has_value()) {
          addAccount(*db, tx, fields);
          return std::optional<AccountRenameFormulas>();
        }
        AccountEdit change{fields.name,    fields.initialBalance, fields.groupId,       fields.currencyId,
                           fields.bankId,  fields.number,         fields.isClosed,      fields.comment,
                           *fields.balanceLimit, *fields.apr,     fields.loginUrl,      fields.accountType};
        return updateAccount(*db, tx, *accountId, change).rename;
      });
  QPointer<AccountFormDialog> self = this;
  StateContainer* container = &container_;
  QPointer<QWidget> over = parentWidget();
  whenFinished(this, written, [self, container, over, db](const QFuture<std::optional<AccountRenameFormulas>>& done) {
    std::optional<AccountRenameFormulas> rename;
    try {
      rename = QFuture<std::optional<AccountRenameFormulas>>(done).result();
    } catch (const SaveRefused& refused) {
      if (self == nullptr) return;
      self->setSaving(false);
      return self->fail(refusalText(refused.missing));
    } catch (...) {
      if (self == nullptr) return;
      self->setSaving(false);
      return self->fail(
          container->read(liveCatalogueProvider)->accountsSaveFailed(errorText(std::current_exception())));
    }
    if (self != nullptr) self->accept();
    SnackBarHost* host = over != nullptr ? nearestSnackBarHost(over) : nullptr;
    if (!rename.has_value() || host == nullptr) return;
    const std::shared_ptr<const AppLocalizations> words = container->read(liveCatalogueProvider);
    const int n = rename->liveCount;
    SnackBarContent content;
    content.message = rename->nameHasQuote ? words->accountsRenameFormulasQuote(n, rename->oldName)
                                           : words->accountsRenameFormulas(n, rename->oldName, rename->newName);
    content.persistent = true;
    content.showCloseIcon = true;
    content.actionLabel = QStringLiteral("Undo");
    content.onAction = [db, undo = *rename] { (void)undoAccountRename(*db, undo); };
    host->show(content);
  });
}

void showAddAccountDialog(StateContainer& container, QWidget* parent) {
  AppDatabase* db = container.read(databaseProvider);
  if (db == nullptr) return;
  QPointer<QWidget> over = parent;
  whenFinished(baseCurrencyRow(*db), [&container, over](const QFuture<std::optional<Currency>>& read) {
    std::optional<QString> code;
    try {
      if (const std::optional<Currency> base = QFuture<std::optional<Currency>>(read).result()) code = base->code;
    } catch (...) {
      code.reset();
    }
    if (over == nullptr) return;
    (new AccountFormDialog(container, std::nullopt, code, over))->open();
  });
}

void showEditAccountDialog(StateContainer& container, QWidget* parent, const Account& account) {
  (new AccountFormDialog(container, account, std::nullopt, parent))->open();
}

}  // namespace pv
