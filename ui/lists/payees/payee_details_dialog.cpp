#include "ui/lists/payees/payee_details_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/engine/state_error.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QLineEdit* lineField(const QString& name, const QString& text, Qt::InputMethodHints hints, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setInputMethodHints(hints);
  return field;
}

// A multi-line field that shows at most `lines` lines and scrolls past them.
QPlainTextEdit* textField(const QString& name, const QString& text, int lines, QWidget* parent) {
  auto* field = new QPlainTextEdit(text, parent);
  field->setObjectName(name);
  field->setTabChangesFocus(true);
  const int margins = static_cast<int>(field->document()->documentMargin() * 2) + field->frameWidth() * 2 +
                      field->contentsMargins().top() + field->contentsMargins().bottom();
  field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + margins);
  return field;
}

// The label above its field, as the form's fields stack.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(literalBuddyLabel(label, field, box));
  field->setParent(box);
  column->addWidget(field);
  return box;
}

}  // namespace

PayeeDetails payeeDetailsOf(const Payee& payee) {
  const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
  return PayeeDetails{text(payee.street),    text(payee.city),      text(payee.state),       text(payee.zip),
                      text(payee.country),   text(payee.homePhone), text(payee.workPhone),   text(payee.mobilePhone),
                      text(payee.email),     text(payee.website),   payee.comment};
}

PayeeDetailsDialog::PayeeDetailsDialog(StateContainer& container, Payee payee, QWidget* parent)
    : QDialog(parent), container_(container), payee_(std::move(payee)) {
  setObjectName(u"payeeDetailsDialog"_s);
  const QString title = u"Payee details"_s + u" \u00B7 "_s + payee_.name;
  setWindowTitle(title);
  setModal(true);
  const PayeeDetails initial = payeeDetailsOf(payee_);

  auto* layout = new QVBoxLayout(this);
  auto* heading = plainLabel(title, this);
  heading->setObjectName(u"payee-details-title"_s);
  QFont headingFont = heading->font();
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
  headingFont.setBold(true);
  heading->setFont(headingFont);
  layout->addWidget(heading);

  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(u"payee-details-scroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* fields = new QWidget(scroll);
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);

  street_ = textField(u"payee-details-street"_s, initial.street, 2, fields);
  city_ = lineField(u"payee-details-city"_s, initial.city, Qt::ImhNone, fields);
  state_ = lineField(u"payee-details-state"_s, initial.state, Qt::ImhNone, fields);
  zip_ = lineField(u"payee-details-zip"_s, initial.zip, Qt::ImhNone, fields);
  country_ = lineField(u"payee-details-country"_s, initial.country, Qt::ImhNone, fields);
  homePhone_ = lineField(u"payee-details-home-phone"_s, initial.homePhone, Qt::ImhDialableCharactersOnly, fields);
  workPhone_ = lineField(u"payee-details-work-phone"_s, initial.workPhone, Qt::ImhDialableCharactersOnly, fields);
  mobilePhone_ =
      lineField(u"payee-details-mobile-phone"_s, initial.mobilePhone, Qt::ImhDialableCharactersOnly, fields);
  email_ = lineField(u"payee-details-email"_s, initial.email, Qt::ImhEmailCharactersOnly, fields);
  website_ = lineField(u"payee-details-website"_s, initial.website, Qt::ImhUrlCharactersOnly, fields);
  notes_ = textField(u"payee-details-notes"_s, initial.notes, 4, fields);

  column->addWidget(labelled(u"Street"_s, street_, fields));
  column->addWidget(labelled(u"City"_s, city_, fields));
  auto* pair = new QHBoxLayout();
  pair->addWidget(labelled(u"State / Province"_s, state_, fields), 1);
  pair->addWidget(labelled(u"ZIP / Postal code"_s, zip_, fields), 1);
  column->addLayout(pair);
  column->addWidget(labelled(u"Country"_s, country_, fields));
  column->addWidget(labelled(u"Home phone"_s, homePhone_, fields));
  column->addWidget(labelled(u"Work phone"_s, workPhone_, fields));
  column->addWidget(labelled(u"Mobile phone"_s, mobilePhone_, fields));
  column->addWidget(labelled(u"Email"_s, email_, fields));
  column->addWidget(labelled(u"Website"_s, website_, fields));
  column->addWidget(labelled(u"Notes"_s, notes_, fields));
  error_ = new InlineFailure(fields);
  error_->setObjectName(u"payee-details-error"_s);
  column->addWidget(error_);
  column->addStretch(1);
  scroll->setWidget(fields);

  const QWidget* window = parent != nullptr ? parent->window() : nullptr;
  const int available = window != nullptr                ? window->height()
                        : QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry().height()
                                                        : 800;
  scroll->setMaximumHeight(static_cast<int>(available * kBodyHeightShare));
  scroll->setMinimumHeight(std::min(fields->sizeHint().height(), scroll->maximumHeight()));
  layout->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(literalText(u"Cancel"_s), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(u"payee-details-cancel"_s);
  cancel_->setAutoDefault(false);
  save_ = buttons->addButton(literalText(u"Save"_s), QDialogButtonBox::AcceptRole);
  save_->setObjectName(u"payee-details-save"_s);
  save_->setDefault(true);
  layout->addWidget(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  street_->setFocus();
}

PayeeDetails PayeeDetailsDialog::typed() const {
  return PayeeDetails{street_->toPlainText(), city_->text(),        state_->text(),       zip_->text(),
                      country_->text(),       homePhone_->text(),   workPhone_->text(),   mobilePhone_->text(),
                      email_->text(),         website_->text(),     notes_->toPlainText()};
}

void PayeeDetailsDialog::done(int result) {
  // A save still running ends without the dialog.
  closed_ = true;
  QDialog::done(result);
}

void PayeeDetailsDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  save_->setEnabled(!saving);
}

void PayeeDetailsDialog::save() {
  if (saving_) return;
  setSaving(true);
  error_->setMessage(QString());
  QFuture<void> written;
  try {
    AppDatabase* const db = container_.read(databaseProvider);
    if (db == nullptr) throw StateError("no document is open");
    written = updatePayeeDetails(*db, payee_.id, typed());
  } catch (...) {
    written = QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  whenFinished(this, written, [this](const QFuture<void>& ended) {
    if (closed_) return;
    if (const std::exception_ptr failure = failureOf(ended)) {
      setSaving(false);
      error_->setMessage(classifyFault(failure).message());
      return;
    }
    accept();
  });
}

QFuture<void> showPayeeDetailsDialog(QWidget* context, StateContainer& container, const Payee& payee) {
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  QFuture<void> future = closed->future();
  auto* dialog = new PayeeDetailsDialog(container, payee, context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [closed] { closed->finish(); });
  dialog->open();
  return future;
}

}  // namespace pv
