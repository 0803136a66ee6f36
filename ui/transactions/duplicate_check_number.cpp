#include "ui/transactions/duplicate_check_number.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/preferences/document_preferences.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

QFuture<bool> askDuplicateCheckNumber(QWidget* screen, StateContainer& state, const QString& number) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> answer = promise->future();

  auto* dialog = new QDialog(screen);
  dialog->setObjectName(QStringLiteral("duplicate-check-number"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Duplicate check number"));
  auto* column = new QVBoxLayout(dialog);
  auto* question = plainLabel(state.read(liveCatalogueProvider)->registerDuplicateNumberQuestion(number), dialog);
  question->setObjectName(QStringLiteral("duplicate-check-number-text"));
  question->setWordWrap(true);
  column->addWidget(question);
  auto* dontShow = new QCheckBox(QStringLiteral("Don't show this warning again"), dialog);
  dontShow->setObjectName(QStringLiteral("duplicate-check-number-dont-show"));
  column->addWidget(dontShow);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* no = buttons->addButton(QStringLiteral("No"), QDialogButtonBox::RejectRole);
  no->setObjectName(QStringLiteral("duplicate-check-number-no"));
  no->setAutoDefault(false);
  QPushButton* yes = buttons->addButton(QStringLiteral("Yes"), QDialogButtonBox::AcceptRole);
  yes->setObjectName(QStringLiteral("duplicate-check-number-yes"));
  yes->setDefault(true);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

  // Answered once, however the dialog goes (a screen taken down answers No).
  auto answered = std::make_shared<bool>(false);
  const auto give = [promise, answered](bool yesGiven) {
    if (std::exchange(*answered, true)) return;
    promise->addResult(yesGiven);
    promise->finish();
  };
  auto closed = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [&state, dontShow, give, closed](int result) {
    *closed = true;
    const bool yesGiven = result == QDialog::Accepted;
    if (!dontShow->isChecked()) {
      give(yesGiven);
      return;
    }
    // Whether or not the switch is stored, the question was answered.
    QFuture<void> stored = state.controller(duplicateCheckWarningProvider).set(false);
    whenFinished(stored, [give, yesGiven](const QFuture<void>&) { give(yesGiven); });
  });
  QObject::connect(dialog, &QObject::destroyed, [give, closed] {
    if (!*closed) give(false);
  });
  dialog->open();
  yes->setFocus(Qt::OtherFocusReason);
  return answer;
}

}  // namespace pv
