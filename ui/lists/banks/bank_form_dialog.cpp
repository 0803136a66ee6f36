#include "ui/lists/banks/bank_form_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <variant>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {
namespace {

QLabel* errorLabel(const QString& key, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(key);
  label->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  label->setWordWrap(true);
  label->hide();
  return label;
}

// A text box that starts at one line and grows to `lines` as text is typed.
QPlainTextEdit* growingField(const QString& key, const QString& text, int lines, QWidget* parent) {
  auto* field = new QPlainTextEdit(text, parent);
  field->setObjectName(key);
  field->setTabChangesFocus(true);
  const auto fit = [field, lines] {
    const int shown = std::clamp(field->document()->lineCount(), 1, lines);
    const int line = field->fontMetrics().lineSpacing();
    const int frame = static_cast<int>(field->document()->documentMargin() * 2) + field->frameWidth() * 2;
    field->setFixedHeight(shown * line + frame);
  };
  QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
  fit();
  return field;
}

}  // namespace

BankFormDialog::BankFormDialog(StateContainer& state, std::optional<Bank> bank, QWidget* parent)
    : QDialog(parent), state_(state), editor_(std::move(bank)) {
  setObjectName(QStringLiteral("bank-form-dialog"));
  setWindowTitle(editor_.editing() ? QStringLiteral("Edit bank") : QStringLiteral("Add bank"));
  auto* layout = new QVBoxLayout(this);

  auto* reveal = new ScrollableReveal(this);
  auto* form = new QWidget(reveal);
  auto* fields = new QVBoxLayout(form);
  const auto line = [&](const char* key, const char* label, const QString& text) {
    fields->addWidget(new QLabel(QString::fromUtf8(label), form));
    auto* field = new QLineEdit(text, form);
    field->setObjectName(QString::fromLatin1(key));
    field->setAccessibleName(QString::fromUtf8(label));
    fields->addWidget(field);
    return field;
  };
  const auto grown = [&](const char* key, const char* label, const QString& text, int lines) {
    fields->addWidget(new QLabel(QString::fromUtf8(label), form));
    QPlainTextEdit* field = growingField(QString::fromLatin1(key), text, lines, form);
    field->setAccessibleName(QString::fromUtf8(label));
    fields->addWidget(field);
    return field;
  };
  const BankFormFields& shown = editor_.fields();
  name_ = line("bank-name", "Bank name", shown.name);
  nameError_ = errorLabel(QStringLiteral("bank-name-error"), form);
  fields->addWidget(nameError_);
  country_ = line("bank-country", "Country (optional)", shown.country);
  phone_ = line("bank-phone", "Phone (optional)", shown.phone);
  website_ = line("bank-website", "Website (optional)", shown.website);
  address_ = grown("bank-address", "Address (optional)", shown.address, 2);
  bankNumber_ = line("bank-number", "Bank number", shown.bankNumber);
  swift_ = line("bank-swift", "SWIFT", shown.swiftCode);
  transferCode_ = line("bank-transfer-code", "Transfer code", shown.transferCode);
  comment_ = grown("bank-comment", "Comment", shown.comment, 3);
  reveal->setWidget(form);
  reveal->setWidgetResizable(true);
  // At most 70 % of the window's height; the form scrolls inside.
  const QWidget* window = parent != nullptr ? parent->window() : nullptr;
  const int height = window != nullptr ? window->height()
                                       : (QGuiApplication::primaryScreen() != nullptr
                                              ? QGuiApplication::primaryScreen()->availableGeometry().height()
                                              : 800);
  reveal->setMaximumHeight(std::max(160, height * 7 / 10));
  reveal->setMinimumWidth(form->sizeHint().width() + 24);
  layout->addWidget(reveal);

  saveError_ = errorLabel(QStringLiteral("bank-save-error"), this);
  layout->addWidget(saveError_);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("bank-cancel"));
  confirm_ = buttons->addButton(literalText(editor_.editing() ? QStringLiteral("Save") : QStringLiteral("Add")),
                                QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(QStringLiteral("bank-save"));
  confirm_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);
  name_->setFocus();
}

void BankFormDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  confirm_->setEnabled(!saving);
}

void BankFormDialog::save() {
  if (saving_) return;
  editor_.fields() = BankFormFields{.name = name_->text(),
                                    .country = country_->text(),
                                    .phone = phone_->text(),
                                    .website = website_->text(),
                                    .address = address_->toPlainText(),
                                    .bankNumber = bankNumber_->text(),
                                    .swiftCode = swift_->text(),
                                    .transferCode = transferCode_->text(),
                                    .comment = comment_->toPlainText()};
  // Only the name is checked, and only now.
  if (const std::optional<QString> message = editor_.validate()) {
    nameError_->setText(*message);
    nameError_->show();
    return;
  }
  nameError_->hide();
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  setSaving(true);
  saveError_->hide();
  whenFinished(editor_.save(*db), [self = QPointer<BankFormDialog>(this)](QFuture<BankSaveResult> done) {
    BankFormDialog* const dialog = self.data();
    if (dialog == nullptr || !dialog->isVisible()) return;
    std::optional<QString> failed;
    try {
      const BankSaveResult result = done.result();
      if (const auto* refused = std::get_if<BankSaveRefused>(&result)) failed = refused->words;
    } catch (...) {
      failed = classifyFault(std::current_exception()).message();
    }
    if (failed.has_value()) {
      // Said under the fields; the dialog stays open to try again.
      dialog->setSaving(false);
      dialog->saveError_->setText(*failed);
      dialog->saveError_->show();
      return;
    }
    dialog->accept();
  });
}

}  // namespace pv
