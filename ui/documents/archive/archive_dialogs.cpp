#include "ui/documents/archive/archive_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

#include "app/state/state_container.h"
#include "ui/foundation/inputs/date_picker.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/platform_values.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

const QDate kFirstDay(1900, 1, 1);
const QDate kLastDay(2100, 1, 1);

// Opens `dialog` window-modal and answers with `answer` once it closes,
// however it closes; the dialog deletes itself then.
template <class T>
QFuture<T> answerWhenClosed(QDialog* dialog, std::function<T()> answer) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  auto answered = std::make_shared<bool>(false);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise, answered, answer = std::move(answer)](int) {
    if (std::exchange(*answered, true)) return;
    promise->addResult(answer());
    promise->finish();
  });
  // A dialog that goes with its window, unanswered, answers no.
  QObject::connect(dialog, &QObject::destroyed, [promise, answered] {
    if (std::exchange(*answered, true)) return;
    promise->addResult(T{});
    promise->finish();
  });
  dialog->open();
  return result;
}

// A filled button in the theme's error colour (its BrightText role), the
// label in black or white, whichever reads on it.
void fillWithErrorColours(QPushButton& button) {
  QPalette palette = button.palette();
  const QColor error = palette.color(QPalette::BrightText);
  palette.setColor(QPalette::Button, error);
  palette.setColor(QPalette::ButtonText, error.lightness() > 140 ? QColor(Qt::black) : QColor(Qt::white));
  button.setPalette(palette);
  button.setAutoFillBackground(true);
}

// A question with "Cancel" and "OK"; yes only when OK closed it.
QFuture<bool> askOkCancel(QWidget* context, const QString& title, const QString& body, const char* okName,
                          const std::function<void(QPushButton&)>& styleOk) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, title, QString(), QMessageBox::NoButton, context);
  box->setObjectName(QString::fromLatin1(okName) + QStringLiteral("-dialog"));
  setPlainTexts(*box, body);
  QPushButton* cancel = box->addButton(literalText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
  cancel->setObjectName(QString::fromLatin1(okName) + QStringLiteral("-cancel"));
  QPushButton* ok = box->addButton(literalText(QStringLiteral("OK")), QMessageBox::AcceptRole);
  ok->setObjectName(QString::fromLatin1(okName));
  if (styleOk) styleOk(*ok);
  box->setEscapeButton(cancel);
  return answerWhenClosed<bool>(box, [box, ok] { return box->clickedButton() == ok; });
}

}  // namespace

ArchiveDialog::ArchiveDialog(StateContainer& container, QWidget* parent)
    : QDialog(parent), container_(container), date_(QDate::currentDate()) {
  setObjectName(QStringLiteral("archive-dialog"));
  setWindowTitle(QStringLiteral("Archive"));
  auto* heading = new QLabel(QStringLiteral("Archive transactions up to"), this);
  dateButton_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
  dateButton_->setObjectName(QStringLiteral("archive-date"));
  remove_ = new QCheckBox(literalText(QStringLiteral("Delete archived transactions from the active document")), this);
  remove_->setObjectName(QStringLiteral("archive-delete"));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("archive-cancel"));
  QPushButton* ok = buttons->addButton(literalText(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("archive-ok"));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    choice_ = ArchiveChoice{date_, remove_->isChecked()};
    accept();
  });
  connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(dateButton_, 0, Qt::AlignLeft);
  layout->addWidget(remove_);
  layout->addWidget(buttons);
  showDate();
}

void ArchiveDialog::pickDate() {
  const std::optional<QDate> picked = showLoftdeskDatePicker(this, container_, DatePickerParts{kFirstDay, date_, kLastDay});
  if (!picked) return;
  date_ = *picked;
  showDate();
}

void ArchiveDialog::showDate() {
  setLiteralText(*dateButton_, container_.read(loftdeskDateFormatProvider).shortDate(date_));
}

QFuture<std::optional<ArchiveChoice>> ArchiveDialog::ask(QWidget* context, StateContainer& container) {
  auto* dialog = new ArchiveDialog(container, context);
  return answerWhenClosed<std::optional<ArchiveChoice>>(dialog, [dialog] { return dialog->choice(); });
}

QFuture<bool> confirmArchiveRemoval(QWidget* context, StateContainer& container, const ArchivePlan& plan) {
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  return askOkCancel(context, QStringLiteral("Remove the archived transactions?"),
                     words->archiveConfirmBody(plan.transactionCount), "archive-confirm", fillWithErrorColours);
}

QFuture<bool> confirmArchiveReplace(QWidget* context, StateContainer& container, const QString& path) {
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  return askOkCancel(context, QString(), words->archiveReplaceBody(path), "archive-replace", {});
}

}  // namespace pv
