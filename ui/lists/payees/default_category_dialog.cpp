#include "ui/lists/payees/default_category_dialog.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <utility>

#include "app/text/app_localizations.h"
#include "core/validation.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/name_fields.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

DefaultCategoryDialog::DefaultCategoryDialog(const QString& payeeName, const std::optional<QString>& current,
                                             QStringList categoryNames, QWidget* parent)
    : QDialog(parent), names_(std::move(categoryNames)) {
  setObjectName(u"payeeDefaultCategoryDialog"_s);
  const QString title = l10nOf(parent != nullptr ? parent : this)->payeesDefaultCategoryTitle(payeeName);
  setWindowTitle(title);
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  auto* heading = plainLabel(title, this);
  heading->setWordWrap(true);
  layout->addWidget(heading);

  field_ = new QLineEdit(current.value_or(QString()), this);
  field_->setObjectName(u"payee-default-category-field"_s);
  layout->addWidget(literalBuddyLabel(u"Category"_s, field_, this));
  layout->addWidget(field_);
  auto* helper = new QLabel(u"Type to search or add; leave blank for none"_s, this);
  helper->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(helper);
  refusal_ = errorLine(u"payee-default-category-error"_s, this);
  layout->addWidget(refusal_);

  // The field's own rule picks the names (containment of the trimmed,
  // lower-cased text); the completer only shows them.
  offers_ = new QStringListModel(this);
  completer_ = new QCompleter(offers_, this);
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setWidget(field_);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), field_,
          [this](const QString& picked) { field_->setText(picked); });
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    offer(text);
    completer_->complete();
  });
  offer(field_->text());

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(u"Cancel"_s), QDialogButtonBox::RejectRole);
  cancel->setObjectName(u"payee-default-category-cancel"_s);
  cancel->setAutoDefault(false);
  if (current.has_value() && !current->isEmpty()) {
    QPushButton* clear = buttons->addButton(literalText(u"Clear"_s), QDialogButtonBox::ResetRole);
    clear->setObjectName(u"payee-default-category-clear"_s);
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, [this] {
      answer_ = QString();
      accept();
    });
  }
  QPushButton* save = buttons->addButton(literalText(u"Save"_s), QDialogButtonBox::AcceptRole);
  save->setObjectName(u"payee-default-category-save"_s);
  save->setDefault(true);
  connect(save, &QPushButton::clicked, this, [this] {
    // A name the category could not take is refused here, before anything
    // is made of it.
    const std::optional<QString> words =
        Validate::text(field_->text(), u"category"_s, u"Category"_s, TextRule{.required = false})
            .messageFor(u"category"_s);
    refusal_->setText(words.value_or(QString()));
    refusal_->setVisible(words.has_value());
    if (words) return;
    answer_ = field_->text().trimmed();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  field_->setFocus();
}

QStringList DefaultCategoryDialog::offered() const { return offers_->stringList(); }

void DefaultCategoryDialog::offer(const QString& text) { offers_->setStringList(nameSuggestions(names_, text)); }

std::optional<QString> askDefaultCategory(QWidget* parent, const QString& payeeName,
                                          const std::optional<QString>& current, const QStringList& categoryNames) {
  DefaultCategoryDialog dialog(payeeName, current, categoryNames, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.answer();
}

}  // namespace pv
