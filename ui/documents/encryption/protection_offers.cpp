#include "ui/documents/encryption/protection_offers.h"

#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "documents/encryption/background_work.h"
#include "documents/encryption/document_encryption_service.h"
#include "ui/foundation/design/dialog_placement.h"
#include "documents/encryption/protection_offer.h"
#include "ui/documents/encryption/dialog_pages.h"
#include "ui/documents/encryption/enable_encryption_dialog.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

constexpr int kOptInWidth = 380;

QLabel* titleLabel(const QString& words, QWidget* parent, const char* name) {
  auto* title = plainLabel(words, parent);
  title->setObjectName(QString::fromLatin1(name));
  QFont heading = title->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  heading.setBold(true);
  title->setFont(heading);
  return title;
}

// Opens `dialog` (deleted once closed) and gives its result when it closes.
QFuture<int> closedWith(QDialog* dialog) {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QFuture<int> result = promise->future();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise](int code) {
    promise->addResult(code);
    promise->finish();
  });
  dialog->open();
  return result;
}

QWidget* windowOf(const QPointer<QWidget>& context) { return dialogParent(context.data()); }

}  // namespace

ProtectionOfferDialog::ProtectionOfferDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("protection-offer-dialog"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QStackedWidget(this);
  layout->addWidget(pages);
  const int width = 380;
  const DialogPage page = addDialogPage(pages, width, false);
  QLabel* text = dialogText(
      QStringLiteral("This document is password-protected on your other device. Protect it here too?"), page.widget,
      "protection-offer-text");
  // As with the opt-in: without it the wrapped text's second line pushes
  // the buttons out of the window.
  text->setMinimumHeight(text->heightForWidth(width));
  page.body->addWidget(text);
  connect(dialogButton(page.buttons, QStringLiteral("Not now"), "protection-offer-not-now",
                       QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, &QDialog::reject);
  connect(dialogButton(page.buttons, QStringLiteral("Protect"), "protection-offer-protect",
                       QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, &QDialog::accept);
}

EncryptionOptInDialog::EncryptionOptInDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("encryption-opt-in-dialog"));
  setModal(true);
  const QString title = QStringLiteral("Protect this document with a password?");
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titleLabel(title, this, "encryption-opt-in-title"));
  auto* pages = new QStackedWidget(this);
  layout->addWidget(pages);
  const DialogPage page = addDialogPage(pages, kOptInWidth, false);
  QLabel* text = dialogText(
      QStringLiteral("Encrypts the document file itself, so a copied file, a stolen disk, or a document synced to a "
                     "cloud-drive folder stays unreadable without the password. Files you attach (like receipt "
                     "images) are stored separately and are not covered by this \u2014 they stay as plain files next "
                     "to the document. You can turn this on later from Settings \u25B8 Document at any time."),
      page.widget, "encryption-opt-in-text");
  // A window's layout does not ask a wrapped text for its height at the
  // page's width.
  text->setMinimumHeight(text->heightForWidth(kOptInWidth));
  page.body->addWidget(text);
  connect(dialogButton(page.buttons, QStringLiteral("Maybe later"), "encryption-opt-in-later",
                       QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, &QDialog::reject);
  connect(dialogButton(page.buttons, QStringLiteral("Set up encryption"), "encryption-opt-in-set-up",
                       QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, &QDialog::accept);
}

QFuture<bool> maybeOfferProtection(QWidget* context, StateContainer& container) {
  const QPointer<QWidget> guarded(context);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> result = promise->future();
  const auto give = [promise](bool shown) {
    promise->addResult(shown);
    promise->finish();
  };
  const auto fail = [promise](const std::exception_ptr& error) {
    promise->setException(error);
    promise->finish();
  };
  whenFinished(protectionOfferDatabase(container), [guarded, &container, give,
                                                    fail](QFuture<std::shared_ptr<AppDatabase>> checked) {
    std::shared_ptr<AppDatabase> db;
    try {
      db = checked.result();
    } catch (...) {
      return fail(std::current_exception());
    }
    // The document may have been left while the check ran.
    if (!db || !guarded || container.read(documentManagerProvider).database != db) return give(false);
    whenFinished(closedWith(new ProtectionOfferDialog(windowOf(guarded))), [guarded, &container, db, give,
                                                                             fail](QFuture<int> closed) {
      const int answer = closed.result();
      // Answered whatever the answer: the offer is made once per document.
      whenFinished(recordProtectionOfferAnswered(*db), [guarded, &container, give, fail, answer](QFuture<void> kept) {
        try {
          rethrowIfFailed(kept);
        } catch (...) {
          return fail(std::current_exception());
        }
        if (answer != QDialog::Accepted || !guarded) return give(true);
        whenFinished(closedWith(new EnableEncryptionDialog(container, windowOf(guarded))),
                     [give](QFuture<int>) { give(true); });
      });
    });
  });
  return result;
}

QFuture<void> maybeOfferEncryption(QWidget* context, StateContainer& container) {
  const DocumentSession session = container.read(documentManagerProvider);
  if (!context || session.closed || session.path.isEmpty() || DocumentEncryptionService::hasPvKeys(session.path)) {
    return QtFuture::makeReadyFuture();
  }
  const QPointer<QWidget> guarded(context);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  whenFinished(closedWith(new EncryptionOptInDialog(context->window())),
               [guarded, &container, promise](QFuture<int> closed) {
                 if (closed.result() != QDialog::Accepted || !guarded) return promise->finish();
                 whenFinished(closedWith(new EnableEncryptionDialog(container, windowOf(guarded))),
                              [promise](QFuture<int>) { promise->finish(); });
               });
  return result;
}

}  // namespace pv
