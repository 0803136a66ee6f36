#include "ui/mileage/mileage_form_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

}  // namespace

MileageFormDialog::MileageFormDialog(StateContainer& state, const QString& name, const QString& noun, bool isEdit,
                                     QWidget* parent)
    : QDialog(parent), state_(state), name_(name) {
  setObjectName(name + u"-form-dialog"_s);
  setWindowTitle((isEdit ? u"Edit "_s : u"Add "_s) + noun);
  auto* layout = new QVBoxLayout(this);
  auto* reveal = new ScrollableReveal(this);
  reveal->setObjectName(name + u"-form"_s);
  form_ = new QWidget(reveal);
  fields_ = new QVBoxLayout(form_);
  reveal->setWidget(form_);
  reveal->setWidgetResizable(true);
  layout->addWidget(reveal, 1);

  saveError_ = new InlineFailure(this);
  saveError_->setObjectName(name + u"-save-error"_s);
  layout->addWidget(saveError_);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(literalText(u"Cancel"_s), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(name + u"-cancel"_s);
  confirm_ = buttons->addButton(literalText(isEdit ? u"Save"_s : u"Add"_s), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(name + u"-save"_s);
  confirm_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);
}

void MileageFormDialog::addField(const QString& field, const QString& caption, QWidget* input, QBoxLayout* into) {
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  QLabel* heading = plainLabel(caption, form_);
  heading->setBuddy(input);
  column->addWidget(heading);
  input->setAccessibleName(caption);
  column->addWidget(input);
  QLabel* message = plainLabel(form_);
  message->setObjectName(name_ + u'-' + field + u"-error"_s);
  message->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  message->setWordWrap(true);
  message->hide();
  column->addWidget(message);
  errorLines_[field] = message;
  (into != nullptr ? into : fields_)->addLayout(column);
}

QLineEdit* MileageFormDialog::lineEdit(const QString& field, const QString& caption, const QString& text) {
  auto* input = new QLineEdit(text, form_);
  input->setObjectName(name_ + u'-' + field);
  input->setPlaceholderText(caption);
  return input;
}

void MileageFormDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (focused_ != nullptr) focused_->setFocus(Qt::OtherFocusReason);
}

void MileageFormDialog::finish(QWidget* focused) {
  focused_ = focused;
  fields_->addStretch(1);
  auto* reveal = findChild<ScrollableReveal*>();
  reveal->setMinimumWidth(std::max(440, form_->sizeHint().width() + 24));
  reveal->setMinimumHeight(std::min(560, form_->sizeHint().height() + 8));
}

void MileageFormDialog::showErrors(const FormErrors& errors) {
  for (const auto& [field, line] : errorLines_) {
    const auto found = errors.find(field);
    line->setText(found != errors.end() ? found->second : QString());
    line->setVisible(found != errors.end());
  }
}

void MileageFormDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  confirm_->setEnabled(!saving);
}

void MileageFormDialog::save() {
  if (saving_) return;
  saveError_->setMessage(QString());
  const FormErrors errors = check();
  showErrors(errors);
  if (!errors.empty()) return;
  std::optional<QFuture<void>> written = write();
  if (!written) return;
  setSaving(true);
  whenFinished(*written, [self = QPointer<MileageFormDialog>(this)](QFuture<void> done) {
    MileageFormDialog* const dialog = self.data();
    if (dialog == nullptr || !dialog->isVisible()) return;
    try {
      rethrowIfFailed(done);
    } catch (...) {
      // Said under the form; the user may try again or cancel.
      dialog->setSaving(false);
      dialog->saveError_->setMessage(classifyFault(std::current_exception()).message());
      return;
    }
    dialog->accept();
  });
}

}  // namespace pv::mileage
