#include "ui/schedule/reminder_disclosure_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/foundation/design/dialog_placement.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_state.h"

namespace pv {
namespace {

constexpr int kTextWidth = 380;

}  // namespace

ReminderDisclosureDialog::ReminderDisclosureDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("reminder-disclosure-dialog"));
  setWindowTitle(QStringLiteral("Allow reminder notifications?"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);

  auto* title = new QLabel(QStringLiteral("Allow reminder notifications?"), this);
  title->setObjectName(QStringLiteral("reminder-disclosure-title"));
  QFont heading = title->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  heading.setBold(true);
  title->setFont(heading);
  layout->addWidget(title);

  auto* text = new QLabel(QStringLiteral("Pennyvane Loftdesk would like to show a system notification when a scheduled "
                                         "transaction's reminder date arrives. Your operating system will ask you to "
                                         "confirm."),
                          this);
  text->setObjectName(QStringLiteral("reminder-disclosure-text"));
  text->setWordWrap(true);
  text->setFixedWidth(kTextWidth);
  // A wrapped label's second line would otherwise push the buttons out.
  text->setMinimumHeight(text->heightForWidth(kTextWidth));
  layout->addWidget(text);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* notNow = buttons->addButton(QStringLiteral("Not now"), QDialogButtonBox::RejectRole);
  notNow->setObjectName(QStringLiteral("reminder-disclosure-not-now"));
  notNow->setAutoDefault(false);
  QPushButton* goOn = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
  goOn->setObjectName(QStringLiteral("reminder-disclosure-continue"));
  goOn->setDefault(true);
  connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
  connect(goOn, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(buttons);
}

QFuture<void> requestReminderPermissionWithDisclosure(QWidget* context, StateContainer& container) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  auto* dialog = new ReminderDisclosureDialog(dialogParent(context));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise, &container](int result) {
    if (result != QDialog::Accepted) {
      promise->finish();
      return;
    }
    const std::shared_ptr<ReminderNotifier> notifier = container.read(reminderNotifierProvider);
    QFuture<ReminderNotificationCapability> asked;
    try {
      asked = notifier->requestPermission();
    } catch (...) {
      asked = QtFuture::makeExceptionalFuture<ReminderNotificationCapability>(std::current_exception());
    }
    // The notifier keeps itself alive until its answer; the capability is
    // read again however the request ended.
    whenFinished(asked, [promise, notifier, &container](const QFuture<ReminderNotificationCapability>&) {
      refreshReminderNotificationCapability(container);
      promise->finish();
    });
  });
  dialog->open();
  return done;
}

}  // namespace pv
