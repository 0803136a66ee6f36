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
#include <variant>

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
#include "database/tables/account_groups_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "ui/accounts/form/account_form_notices.h"
#include "ui/accounts/form/account_form_parts.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/accounts/form/growing_text_field.h"
#include "ui/accounts/form/manage_groups_dialog.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"

namespace pv {

namespace {

constexpr int kAprPlaces = AccountEditor::kAprPlaces;

QLabel* caption(QWidget* parent, const QString& text) { return plainLabel(text, parent); }

}  // namespace

AccountFormDialog::AccountFormDialog(StateContainer& container, std::optional<Account> account,
                                     std::optional<QString> defaultCode, QWidget* parent)
    : QDialog(parent),
      container_(container),
      editor_(std::move(account), std::move(defaultCode), container.read(numberMarksProvider),
              container.read(liveCatalogueProvider)) {
  const bool edit = editor_.editing();
  const AccountFields& opened = editor_.fields();
  setObjectName(QStringLiteral("account-form-dialog"));
  setWindowTitle(edit ? QStringLiteral("Edit account") : QStringLiteral("Add account"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(420 + 48);
  const NumberMarks marks = container_.read(numberMarksProvider);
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

  name_ = accountFormLine(this, QStringLiteral("account-form-name"), QStringLiteral("Account name"),
                    opened.name);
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
  groupLoading_ = accountFormBusyBar(QStringLiteral("account-form-group-loading"), this);
  column->addWidget(groupLoading_);
  groupFailure_ = errorLine(QStringLiteral("account-form-group-failure"), this);
  column->addWidget(groupFailure_);
  QObject::connect(group_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = group_->itemData(index);
    if (id.isValid()) editor_.fields().groupId = id.toLongLong();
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

  number_ = accountFormLine(this, QStringLiteral("account-form-number"), QStringLiteral("Account number"),
                      opened.number);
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
  const std::optional<AccountType> storedType = opened.type;
  for (const auto& [type, text] : types) {
    type_->addItem(QString::fromLatin1(text), code(type));
    if (storedType == type) type_->setCurrentIndex(type_->count() - 1);
  }
  column->addWidget(caption(this, QStringLiteral("Account type")));
  column->addWidget(type_);

  auto* money = new QHBoxLayout;
  auto* balanceColumn = new QVBoxLayout;
  balance_ = accountFormLine(this, QStringLiteral("account-form-balance"), QStringLiteral("Opening balance"),
                       opened.balance);
  balanceColumn->addWidget(caption(this, QStringLiteral("Opening balance")));
  balanceColumn->addWidget(balance_);
  balanceColumn->addWidget(fieldError(balance_));
  money->addLayout(balanceColumn, 1);
  currencySlot_ = new QVBoxLayout;
  currencySlot_->addWidget(caption(this, QStringLiteral("Currency")));
  currencyLoading_ = accountFormBusyBar(QStringLiteral("account-form-currency-loading"), this);
  currencySlot_->addWidget(currencyLoading_);
  currencyFailure_ = errorLine(QStringLiteral("account-form-currency-failure"), this);
  currencySlot_->addWidget(currencyFailure_);
  currencySlot_->addStretch();
  money->addLayout(currencySlot_, 1);
  column->addLayout(money);

  auto* limits = new QHBoxLayout;
  auto* limitColumn = new QVBoxLayout;
  limit_ = accountFormLine(this, QStringLiteral("account-form-limit"), QStringLiteral("Balance limit"),
                     opened.limit);
  limitColumn->addWidget(caption(this, QStringLiteral("Balance limit")));
  limitColumn->addWidget(limit_);
  limitColumn->addWidget(fieldError(limit_));
  auto* aprColumn = new QVBoxLayout;
  apr_ = accountFormLine(this, QStringLiteral("account-form-apr"), QStringLiteral("APR %"),
                   opened.apr);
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

  comment_ = new GrowingTextField(opened.comment, 1, 3, this);
  comment_->setObjectName(QStringLiteral("account-form-comment"));
  comment_->setPlaceholderText(QStringLiteral("Comment"));
  comment_->setAccessibleName(QStringLiteral("Comment"));
  QObject::connect(comment_, &QPlainTextEdit::textChanged, this, [this] {
    if (scroll_ != nullptr) fitScroll();
  });
  column->addWidget(caption(this, QStringLiteral("Comment")));
  column->addWidget(comment_);
  loginUrl_ = accountFormLine(this, QStringLiteral("account-form-login"), QStringLiteral("Login page URL (optional)"),
                        opened.loginUrl);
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
  closed_->setChecked(opened.closed);
  column->addWidget(closed_);
  error_ = errorLine(QStringLiteral("account-form-error"), this);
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
  auto evaluateIn = [marks](QLineEdit* field, std::function<int()> digits) {
    new EvaluateOnLeave(*field, [marks, digits = std::move(digits)](const QString& text) {
      return expressionResultText(text, marks, ExpressionResultOptions{false, digits(), nullptr});
    });
  };
  evaluateIn(balance_, [this] { return editor_.currencyDigits(); });
  evaluateIn(limit_, [this] { return editor_.currencyDigits(); });
  evaluateIn(apr_, [] { return kAprPlaces; });
  // Digits, both marks, a minus and the operators; no function names.
  MoneyInputFormatter filter;
  filter.allowNegative = true;
  filter.allowArithmetic = true;
  for (QLineEdit* field : {balance_, limit_, apr_}) {
    filter.attachTo(*field);
    const bool apr = field == apr_;
    auto* echo = new UnderstoodAmountLine(
        *field, container_, UnderstoodAmountParts{apr ? kAprPlaces : editor_.currencyDigits(), true, true, false, nullptr}, body);
    echo->setObjectName(field->objectName() + QStringLiteral("-understood"));
    if (auto* box = qobject_cast<QBoxLayout*>(layoutHolding(column, field))) box->insertWidget(box->indexOf(field) + 1, echo);
  }

  // "Next" on a one-line field moves on through the form in reading order.
  for (QLineEdit* field : {name_, number_, balance_, limit_, apr_, loginUrl_}) {
    QObject::connect(field, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  }
  manage_ = manage;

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
  QLabel* label = errorLine(field->objectName() + QStringLiteral("-error"), this);
  fieldErrors_.push_back(label);
  return label;
}

void AccountFormDialog::chooseGroup(qint64 groupId) {
  editor_.fields().groupId = groupId;
  showGroups();
}

void AccountFormDialog::chooseCurrency(const QString& code) {
  editor_.fields().currencyCode = code;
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
    std::vector<qint64> ids;
    for (const AccountGroup& group : list) ids.push_back(group.id);
    if (!std::exchange(groupDefaulted_, true) && !editor_.openGroup(ids)) {
      if (AppDatabase* db = container_.read(databaseProvider)) {
        whenFinished(this, AccountEditor::ensureGroup(*db), [this](const QFuture<qint64>& made) {
          try {
            chooseGroup(made.result());
          } catch (...) {
            fail(container_.read(liveCatalogueProvider)->accountsSaveFailed(errorText(std::current_exception())));
          }
        });
      }
    }
    group_->clear();
    for (const AccountGroup& group : list) {
      group_->addItem(group.name, group.id);
      if (editor_.fields().groupId == group.id) group_->setCurrentIndex(group_->count() - 1);
    }
    const std::optional<qint64> groupId = editor_.fields().groupId;
    if (group_->findData(groupId.has_value() ? QVariant(*groupId) : QVariant()) < 0) group_->setCurrentIndex(-1);
  }
  // The bank field, once the banks have come.
  const AsyncValue<std::vector<Bank>> banks = container_.read(banksStreamProvider);
  if (!bankShown_ && !banks.isLoading() && banks.errorOrNull() == nullptr) {
    const std::shared_ptr<CatalogSource> catalog = container_.read(catalogSourceProvider);
    if (catalog != nullptr) {
      bankShown_ = true;
      QString current;
      const std::optional<Account>& stored = editor_.stored();
      if (stored.has_value() && stored->bankId.has_value()) {
        for (const Bank& bank : banks.value()) {
          if (bank.id == *stored->bankId) current = bank.name;
        }
      }
      auto picked = [this](const std::optional<BankPick>& pick) {
        editor_.fields().bank = pick.has_value() ? std::optional<AccountBankChoice>(AccountBankChoice{
                                                       pick->bankId, pick->catalogId, pick->name, pick->country})
                                                 : std::nullopt;
      };
      auto* picker = new BankPicker(*catalog, banks.value(), picked, current, bankSlot_);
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
  // Digits and labels come from a list that has loaded without failing.
  editor_.setCurrencies(!currencies.isLoading() && currencies.errorOrNull() == nullptr ? currencies.value()
                                                                                      : std::vector<Currency>());
  currencyLoading_->setVisible(currencies.isLoading());
  const AsyncError* failed = currencies.errorOrNull();
  currencyFailure_->setVisible(failed != nullptr);
  if (failed != nullptr) currencyFailure_->setText(errorText(failed->error));
  // The picker shows its own label; the slot's caption stands in for it meanwhile.
  currencySlot_->itemAt(0)->widget()->setVisible(!currencies.hasData() && currency_ == nullptr);
  if (!currencies.hasData()) return;
  if (!std::exchange(currencyDefaulted_, true)) editor_.openCurrency();
  delete currency_;
  currency_ = new CurrencyPickerField(
      CurrencyPickerInputs{editor_.fields().currencyCode.value_or(QString()),
                           [this](const QString& code) { editor_.fields().currencyCode = code; },
                           currencies.value(), std::nullopt, std::nullopt, std::nullopt},
      this);
  currencySlot_->insertWidget(1, currency_);
  orderFocus();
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

void AccountFormDialog::takeFields() {
  AccountFields& fields = editor_.fields();
  fields.name = name_->text();
  fields.number = number_->text();
  fields.balance = balance_->text();
  fields.limit = limit_->text();
  fields.apr = apr_->text();
  fields.comment = comment_->toPlainText();
  fields.loginUrl = loginUrl_->text();
  fields.closed = closed_->isChecked();
  const QVariant typeCode = type_->currentData();
  fields.type = typeCode.isValid() ? fromCodeOrNull<AccountType>(std::optional<int>(typeCode.toInt())) : std::nullopt;
}

void AccountFormDialog::showChecks(const AccountChecks& checks) {
  const std::pair<AccountField, QLineEdit*> fields[] = {{AccountField::name, name_},
                                                        {AccountField::balance, balance_},
                                                        {AccountField::limit, limit_},
                                                        {AccountField::apr, apr_},
                                                        {AccountField::loginUrl, loginUrl_}};
  for (const auto& [field, edit] : fields) {
    const auto words = checks.fieldErrors.find(field);
    if (words == checks.fieldErrors.end()) continue;
    auto* label = findChild<QLabel*>(edit->objectName() + QStringLiteral("-error"));
    label->setText(words->second);
    label->show();
  }
  if (checks.formError.has_value()) fail(*checks.formError);
}

void AccountFormDialog::save(bool currencyConfirmed) {
  if (saving_) return;
  error_->hide();
  for (QLabel* label : fieldErrors_) label->hide();
  takeFields();
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return showChecks(editor_.validate());
  setSaving(true);
  QPointer<AccountFormDialog> self = this;
  StateContainer* container = &container_;
  QPointer<QWidget> over = parentWidget();
  auto finish = [self, container, over, db](const QFuture<AccountSaveResult>& done) {
    std::optional<AccountSaveResult> result;
    QString failed;
    try {
      result = done.result();
    } catch (...) {
      failed = container->read(liveCatalogueProvider)->accountsSaveFailed(errorText(std::current_exception()));
    }
    if (result.has_value()) {
      if (const auto* saved = std::get_if<AccountSaved>(&*result)) {
        if (self != nullptr) self->accept();
        if (saved->rename.has_value()) showAccountRenameNotice(over, *container, db, *saved->rename);
        return;
      }
    }
    if (self == nullptr) return;
    self->setSaving(false);
    if (!result.has_value()) return self->fail(failed);
    self->showResult(*result);
  };
  const QFuture<AccountSaveResult> saving = editor_.save(*db, currencyConfirmed);
  // A refusal of the fields is ready at once, here: shown before the click returns.
  if (saving.isFinished()) return finish(saving);
  // Unowned: a rename's notice is still shown over the page when the form
  // has gone meanwhile.
  whenFinished(saving, std::move(finish));
}

void AccountFormDialog::showResult(const AccountSaveResult& result) {
  if (const auto* fields = std::get_if<AccountFieldsRefused>(&result)) return showChecks(fields->checks);
  if (const auto* refused = std::get_if<AccountSaveRefused>(&result)) return fail(refused->words);
  if (const auto* question = std::get_if<AccountCurrencyQuestion>(&result)) {
    whenFinished(this, askCurrencyChange(this, question->body), [this](const QFuture<bool>& asked) {
      if (asked.result()) save(true);
    });
  }
}

void showAddAccountDialog(StateContainer& container, QWidget* parent) {
  AppDatabase* db = container.read(databaseProvider);
  if (db == nullptr) return;
  QPointer<QWidget> over = parent;
  whenFinished(AccountEditor::newAccountCurrency(*db), [&container, over](const QFuture<std::optional<QString>>& read) {
    std::optional<QString> code;
    try {
      code = read.result();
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
