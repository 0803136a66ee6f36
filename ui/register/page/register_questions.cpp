#include "ui/register/page/register_questions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/text/app_localizations.h"
#include "core/validation.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"

namespace pv {

namespace {

// Answers once, however the dialog goes.
template <class T>
class QuestionAnswer {
 public:
  QuestionAnswer() { promise_->start(); }
  [[nodiscard]] QFuture<T> future() const { return promise_->future(); }
  void give(T value) const {
    if (std::exchange(*answered_, true)) return;
    promise_->addResult(std::move(value));
    promise_->finish();
  }

 private:
  std::shared_ptr<QPromise<T>> promise_ = std::make_shared<QPromise<T>>();
  std::shared_ptr<bool> answered_ = std::make_shared<bool>(false);
};

QDialog* dialogOver(QWidget* over, const char* name) {
  auto* dialog = new QDialog(over);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}

}  // namespace

QFuture<std::optional<QString>> showChangeNameDialog(QWidget* over, const AppLocalizations& catalogue, int count,
                                                     const QStringList& names, bool payee) {
  QuestionAnswer<std::optional<QString>> answer;
  QDialog* dialog = dialogOver(over, "register-change-name");
  dialog->setWindowTitle(payee ? catalogue.registerChangePayeeTitle(count)
                               : catalogue.registerChangeCategoryTitle(count));
  auto* column = new QVBoxLayout(dialog);
  const QString label = payee ? QStringLiteral("Payee") : QStringLiteral("Category");
  auto* field = new NameAutocompleteField(
      {.label = label,
       .names = names,
       .validator = [label](const QString& value) {
         return Validate::text(value, QStringLiteral("name"), label, TextRule{.required = false})
             .messageFor(QStringLiteral("name"));
       }},
      dialog);
  field->setObjectName(QStringLiteral("register-change-name-field"));
  field->setFixedWidth(360);
  column->addWidget(field);
  auto* hint = new QLabel(QStringLiteral("Leave it empty to clear it."), dialog);
  QFont small = hint->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  hint->setFont(small);
  column->addWidget(hint);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("register-change-name-cancel"));
  cancel->setAutoDefault(false);
  QPushButton* change = buttons->addButton(QStringLiteral("Change"), QDialogButtonBox::AcceptRole);
  change->setObjectName(QStringLiteral("register-change-name-change"));
  change->setDefault(true);
  column->addWidget(buttons);
  // The check runs only on Change; a failed one keeps the dialog open.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, answer] {
    if (!field->validate()) return;
    answer.give(field->field().text().trimmed());
    dialog->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(dialog, &QDialog::finished, dialog, [answer](int) { answer.give(std::nullopt); });
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer.give(std::nullopt); });
  dialog->open();
  field->field().setFocus(Qt::OtherFocusReason);
  return answer.future();
}

QFuture<bool> confirmSelection(QWidget* over, const QString& question) {
  QuestionAnswer<bool> answer;
  QDialog* dialog = dialogOver(over, "register-confirm");
  auto* column = new QVBoxLayout(dialog);
  auto* text = plainLabel(question, dialog);
  text->setObjectName(QStringLiteral("register-confirm-text"));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("register-confirm-cancel"));
  QPushButton* go = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
  go->setObjectName(QStringLiteral("register-confirm-continue"));
  go->setAutoDefault(false);
  cancel->setDefault(true);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [answer](int result) { answer.give(result == QDialog::Accepted); });
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer.give(false); });
  dialog->open();
  return answer.future();
}

}  // namespace pv
