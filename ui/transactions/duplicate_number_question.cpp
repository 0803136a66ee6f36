#include "ui/transactions/duplicate_number_question.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/preferences/document_preferences.h"
#include "app/state/app_state.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"

namespace pv {

DuplicateNumberQuestion::DuplicateNumberQuestion(const QString& number, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("duplicate-number-question"));
  setWindowTitle(QStringLiteral("Duplicate check number"));
  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Duplicate check number"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  auto* text = new QLabel(l10nOf(parent != nullptr ? static_cast<QObject*>(parent) : this)
                              ->registerDuplicateNumberQuestion(number),
                          this);
  text->setObjectName(QStringLiteral("duplicate-number-text"));
  text->setWordWrap(true);
  column->addWidget(text);
  dontAsk_ = new QCheckBox(QStringLiteral("Don't show this warning again"), this);
  dontAsk_->setObjectName(QStringLiteral("duplicate-number-dont-ask"));
  column->addWidget(dontAsk_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* no = new QPushButton(QStringLiteral("No"), this);
  no->setObjectName(QStringLiteral("duplicate-number-no"));
  auto* yes = new QPushButton(QStringLiteral("Yes"), this);
  yes->setObjectName(QStringLiteral("duplicate-number-yes"));
  no->setAutoDefault(false);
  yes->setDefault(true);
  buttons->addWidget(no);
  buttons->addWidget(yes);
  column->addLayout(buttons);
  QObject::connect(no, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  yes->setFocus();
}

bool DuplicateNumberQuestion::dontAskAgain() const { return dontAsk_->isChecked(); }

QFuture<bool> askDuplicateCheckNumber(QWidget* screen, StateContainer& state, const QString& number) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto* question = new DuplicateNumberQuestion(number, screen);
  question->setAttribute(Qt::WA_DeleteOnClose);
  StateContainer* container = &state;
  QObject::connect(question, &QDialog::finished, question, [promise, question, container](int result) {
    const bool yes = result == QDialog::Accepted;
    if (!question->dontAskAgain()) {
      promise->addResult(yes);
      promise->finish();
      return;
    }
    // The answer follows the switch, whether or not it could be stored.
    whenFinished(container->controller(duplicateCheckWarningProvider).set(false),
                 [promise, yes](const QFuture<void>&) {
                   promise->addResult(yes);
                   promise->finish();
                 });
  });
  question->open();
  return promise->future();
}

}  // namespace pv
