#include "ui/shell/menu/menu_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/document_backups.h"
#include "documents/commands/document_commands.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_services.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/telemetry.h"
#include "app/text/app_localizations_en.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/shell/crash/error_boundary.h"

namespace pv {
namespace {

constexpr int kRetryMs = 100;

// A dialog of title, content and buttons. A click outside never closes it;
// with `refuseBack` neither does Escape or the window's close button.
class PromptDialog final : public QDialog {
 public:
  PromptDialog(QWidget* parent, const QString& name, const QString& title, bool refuseBack)
      : QDialog(parent), refuseBack_(refuseBack) {
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(name + QStringLiteral("Title"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    content_ = new QVBoxLayout;
    layout->addLayout(content_);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    layout->addLayout(buttons_);
  }

  QLabel* addParagraph(const QString& text, const QString& name, QVBoxLayout* into = nullptr) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setMaximumWidth(480);
    (into != nullptr ? into : content_)->addWidget(label);
    return label;
  }
  QPushButton* addButton(const QString& text, const QString& name, bool main) {
    auto* button = new QPushButton(literalText(text), this);
    button->setObjectName(name);
    button->setAutoDefault(main);
    button->setDefault(main);
    buttons_->addWidget(button);
    return button;
  }
  [[nodiscard]] QVBoxLayout* content() const noexcept { return content_; }

  void reject() override {
    if (!refuseBack_) QDialog::reject();
  }

 private:
  bool refuseBack_;
  QVBoxLayout* content_;
  QHBoxLayout* buttons_;
};

// Shows the dialog; the future gives its result once it has closed.
QFuture<int> shown(PromptDialog* dialog) {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QObject::connect(dialog, &QDialog::finished, dialog, [promise](int result) {
    promise->addResult(result);
    promise->finish();
  });
  dialog->show();
  return promise->future();
}

bool sameDatabase(StateContainer& container, const std::shared_ptr<AppDatabase>& database) {
  return database != nullptr && container.read(documentManagerProvider).database == database;
}

}  // namespace

bool isOnScreen(const QWidget* context) { return context != nullptr && context->isVisible(); }

bool isTopmost(const QWidget* context) {
  if (!isOnScreen(context)) return false;
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != context->window()) return false;
  const QWidget* popup = QApplication::activePopupWidget();
  return popup == nullptr;
}

void passToErrorBoundary(const std::exception_ptr& failure) {
  if (const std::shared_ptr<CrashReporter> reporter = errorBoundaryReporter()) {
    reporter->recordFrameworkError(failure, QStringLiteral("menu"));
  }
}

QFuture<bool> offerDetachChoice(QWidget* context, const QString& body, std::shared_ptr<AppDatabase> database,
                                const QString& documentUid, std::shared_ptr<DocumentRegistry> registry,
                                std::function<bool()> stillActive) {
  auto* dialog = new PromptDialog(context, QStringLiteral("detachChoiceDialog"),
                                  QStringLiteral("This document is still attached to cloud sync"), true);
  dialog->addParagraph(body, QStringLiteral("detachChoiceBody"));
  QPushButton* keep = dialog->addButton(QStringLiteral("Continue Syncing"), QStringLiteral("detachContinueSyncing"), false);
  QPushButton* detach =
      dialog->addButton(QStringLiteral("Detach & Mint New Identity"), QStringLiteral("detachMintNewIdentity"), true);
  QObject::connect(keep, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
  QPointer<PromptDialog> guard(dialog);
  QObject::connect(detach, &QPushButton::clicked, dialog,
                   [guard, detach, database, documentUid, registry, stillActive = std::move(stillActive)] {
                     if (stillActive && !stillActive()) {
                       guard->done(0);
                       return;
                     }
                     detach->setEnabled(false);
                     // Both steps run on the document's worker; each is
                     // taken on from the dialog's thread while it lives.
                     const QFuture<void> cleared = thenOn(
                         guard.data(), registry->clearLocalDocumentUid(*database),
                         [database, documentUid, registry] { return registry->clearFileSide(*database, documentUid); });
                     whenFinished(guard.data(), cleared, [guard, detach](const QFuture<void>& done) {
                       try {
                         if (const std::exception_ptr failure = failureOf(done)) std::rethrow_exception(failure);
                         if (!holdsValue(done)) return;
                         if (isOnScreen(guard)) guard->done(1);
                       } catch (...) {
                         // The dialog stays: nothing was reported as done.
                         if (guard) detach->setEnabled(true);
                         passToErrorBoundary(std::current_exception());
                       }
                     });
                   });
  return thenOn(QCoreApplication::instance(), shown(dialog), [](int result) { return result == 1; });
}

QFuture<void> offerLockUncertainRetry(QWidget* context, DocumentManager& manager,
                                      std::function<void(const QString& text)> onError, const QString& path) {
  auto* dialog = new PromptDialog(context, QStringLiteral("lockUncertainDialog"),
                                  QStringLiteral("Can't verify this document is closed"), false);
  dialog->addParagraph(
      QStringLiteral("Pennyvane found a record of this document being open, but couldn't check whether that "
                     "process is still running on this machine (the process check itself failed here). If you're "
                     "sure it isn't open anywhere else, you can open it anyway."),
      QStringLiteral("lockUncertainBody"));
  QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QStringLiteral("lockUncertainCancel"), false);
  QPushButton* open = dialog->addButton(QStringLiteral("Open Anyway"), QStringLiteral("lockUncertainOpenAnyway"), true);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
  QObject::connect(open, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
  // The open finishes on the document's worker: taken on from the
  // application's thread.
  const QFuture<void> opened =
      thenOn(QCoreApplication::instance(), shown(dialog), [&manager, path](int answer) -> QFuture<void> {
        if (answer != 1) return QtFuture::makeReadyFuture();
        OpenOptions options;
        options.forceIfLivenessUnknown = true;
        return manager.openDocument(path, options);
      });
  return continueOn(opened, [onError = std::move(onError)](const QFuture<void>& done) -> QFuture<void> {
    if (const std::exception_ptr failure = failureOf(done)) {
      if (onError) onError(describeOpenFailure(failure, QStringLiteral("open this document")));
      return QtFuture::makeReadyFuture();
    }
    return done;  // a cancellation stays
  });
}

QFuture<void> offerBackupChoice(QWidget* context, DocumentManager& manager, DocumentBackups& backups,
                                OpenCallbacks callbacks, const UnopenedDocument& document) {
  const QString path = document.path;
  const bool empty = !document.damagedText.has_value();
  const QString name = empty ? QStringLiteral("emptyDocument") : QStringLiteral("damagedDocument");
  auto* dialog = new PromptDialog(context, name + QStringLiteral("Dialog"),
                                  empty ? QStringLiteral("This document is empty")
                                        : QStringLiteral("This document is damaged"),
                                  false);
  const bool sealed = QFileInfo::exists(DocumentBackupService::sidecarPath(path));
  const bool backedUp = !backups.list(path).empty();
  QString body = !empty    ? *document.damagedText
                 : backedUp ? QStringLiteral("The file \"%1\" holds nothing. You can start it as a new document, or "
                                            "put its latest backup in its place.")
                                  .arg(path)
                            : QStringLiteral("The file \"%1\" holds nothing. You can start it as a new document.")
                                  .arg(path);
  if (empty && sealed) {
    body += QStringLiteral(" A new document starts without a password: the key slots beside the file go with it.");
  }
  dialog->addParagraph(body, name + QStringLiteral("Body"));
  QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), name + QStringLiteral("Cancel"), false);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
  if (backedUp) {
    QPushButton* restore =
        dialog->addButton(QStringLiteral("Restore Latest Backup"), name + QStringLiteral("Restore"), !empty);
    QObject::connect(restore, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
  }
  if (empty) {
    QPushButton* fresh =
        dialog->addButton(QStringLiteral("Start as New Document"), name + QStringLiteral("StartNew"), true);
    QObject::connect(fresh, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
  }
  return thenOn(QCoreApplication::instance(), shown(dialog),
                [&manager, &backups, path, callbacks = std::move(callbacks)](int answer) -> QFuture<void> {
                  if (answer == 2) return restoreLatestBackup(manager, backups, path, callbacks);
                  if (answer != 1) return QtFuture::makeReadyFuture();
                  // A file that gained content while the choice was shown is opened, never replaced.
                  if (const QFileInfo now(path); now.exists() && now.size() != 0) {
                    return openExistingDocument(manager, path, callbacks);
                  }
                  // In place of the empty file, with its side files and any key slots.
                  return continueOn(manager.newDocument(path), [callbacks](const QFuture<void>& done) {
                    if (const std::exception_ptr failure = failureOf(done); failure && callbacks.onError) {
                      callbacks.onError(describeOpenFailure(failure, QStringLiteral("start a new document")));
                    }
                  });
                });
}

void showDowngradeNotice(QWidget* context, StateContainer& container, DowngradeNoticeShown finding) {
  if (!isOnScreen(context)) return;
  if (!sameDatabase(container, finding.database)) return;
  if (!isTopmost(context)) {
    QPointer<QWidget> guard(context);
    QTimer::singleShot(kRetryMs, context, [guard, &container, finding = std::move(finding)]() mutable {
      showDowngradeNotice(guard, container, std::move(finding));
    });
    return;
  }
  if (finding.markShown) {
    try {
      (void)finding.markShown();
    } catch (...) {
      // Not recorded: the notice may show again at the next open.
    }
  }
  auto* dialog = new PromptDialog(context, QStringLiteral("downgradeNoticeDialog"), QString(), false);
  dialog->findChild<QLabel*>(QStringLiteral("downgradeNoticeDialogTitle"))->hide();
  // No heading of its own; its window still says whose it is.
  dialog->setWindowTitle(QStringLiteral("Pennyvane Loftdesk"));
  dialog->addParagraph(finding.text, QStringLiteral("downgradeNoticeText"));
  QPushButton* ok = dialog->addButton(QStringLiteral("OK"), QStringLiteral("downgradeNoticeOk"), true);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
  (void)shown(dialog);
}

std::vector<QString> numberFormatNoticeLines(const AppLocalizations& l10n, const NumberFormatNoticeContent& content) {
  std::vector<QString> lines;
  lines.push_back(l10n.numberFormatNoticeChanged(content.oldSample, content.newSample));
  lines.push_back(QStringLiteral(
      "What you type is read the same way. Your amounts themselves have not changed, only how they are shown and "
      "typed."));
  if (content.commaThousand && content.pointThousand && content.plainThousand) {
    lines.push_back(QStringLiteral("A comma now marks the decimals and a point before three digits groups them, so "
                                   "%1 is no longer a thousand and %2 is no longer one. Type %3 for a thousand.")
                        .arg(*content.commaThousand, *content.pointThousand, *content.plainThousand));
  }
  lines.push_back(QStringLiteral("To change this, open Settings ▸ Appearance ▸ Number format."));
  return lines;
}

void showNumberFormatNotice(QWidget* context, StateContainer& container) {
  if (!isOnScreen(context)) return;
  if (container.read(numberFormatNoticeOpenProvider)) return;
  if (!isTopmost(context)) {
    QPointer<QWidget> guard(context);
    QTimer::singleShot(kRetryMs, context, [guard, &container] { showNumberFormatNotice(guard, container); });
    return;
  }
  const std::optional<NumberFormatNoticeContent> content =
      numberFormatNoticeContent(container.read(numberMarksProvider));
  if (!content) return;
  container.set(numberFormatNoticeOpenProvider, true);
  auto* dialog = new PromptDialog(context, QStringLiteral("numberFormatNoticeDialog"),
                                  QStringLiteral("Numbers are written differently now"), true);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("numberFormatNoticeScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* paragraphs = new QWidget(scroll);
  auto* column = new QVBoxLayout(paragraphs);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  int index = 0;
  for (const QString& line : numberFormatNoticeLines(AppLocalizationsEn(), *content)) {
    dialog->addParagraph(line, QStringLiteral("numberFormatNoticeLine%1").arg(index++), column);
    column->addSpacing(8);
  }
  scroll->setWidget(paragraphs);
  dialog->content()->addWidget(scroll);
  QPushButton* ok = dialog->addButton(QStringLiteral("OK"), QStringLiteral("numberFormatNoticeOk"), true);
  auto pressed = std::make_shared<bool>(false);
  QPointer<PromptDialog> guard(dialog);
  QObject::connect(ok, &QPushButton::clicked, dialog, [guard, pressed, &container] {
    if (std::exchange(*pressed, true)) return;
    container.set(numberFormatNoticeDismissedProvider, true);
    if (const auto store = container.read(numberFormatNoticeStoreProvider)) {
      (void)store->save(NumberFormatNoticeState::done);  // never fails
    }
    if (guard) guard->done(QDialog::Accepted);
  });
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [&container] { container.set(numberFormatNoticeOpenProvider, false); });
  (void)shown(dialog);
}

}  // namespace pv
