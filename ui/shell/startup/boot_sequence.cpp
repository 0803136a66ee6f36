#include "ui/shell/startup/boot_sequence.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "ui/foundation/design/friendly_error_view.h"
#include "app/platform/method_channel.h"
#include "ui/shell/host/host_channel.h"
#include "ui/shell/startup/diagnostics.h"
#include "core/future_watch.h"

namespace pv {
namespace {

void failed(const BootActions& actions, BootDisplay& display, const std::function<void()>& exitNonZero,
            const std::exception_ptr& error) {
  try {
    actions.report(error, QString());
    diagnosticLine(QStringLiteral("[Q-422] boot failed, showing the failure UI: ") + diagnosticText(error));
    display.setRoot(actions.failureScreen(error));
  } catch (...) {
    diagnosticLine(QStringLiteral("[Q-422] boot failure UI itself failed: ") +
                   diagnosticText(std::current_exception()) + QLatin1Char('\n'));
    exitNonZero();
  }
}

void succeeded(const BootActions& actions, BootDisplay& display, const std::function<void()>& exitNonZero) {
  try {
    actions.success();
  } catch (...) {
    failed(actions, display, exitNonZero, std::current_exception());
  }
}

}  // namespace

BootDisplay::~BootDisplay() = default;

QFuture<void> runBootSequence(const BootActions& actions, BootDisplay& display,
                              const std::function<void()>& exitNonZero) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> result = done->future();
  QFuture<void> body;
  try {
    body = actions.body();
  } catch (...) {
    failed(actions, display, exitNonZero, std::current_exception());
    done->finish();
    return result;
  }
  auto* watcher = new QFutureWatcher<void>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, actions, &display, exitNonZero, done] {
                     watcher->deleteLater();
                     try {
                       rethrowIfFailed(watcher->future());
                     } catch (...) {
                       failed(actions, display, exitNonZero, std::current_exception());
                       done->finish();
                       return;
                     }
                     // Cancelled: what the body belonged to has gone, the display with it.
                     if (!watcher->future().isCanceled()) succeeded(actions, display, exitNonZero);
                     done->finish();
                   });
  watcher->setFuture(body);
  return result;
}

const QString BootFailureApp::kTitle = QStringLiteral("Couldn't start");
const QString BootFailureApp::kBody = QStringLiteral(
    "Pennyvane Loftdesk ran into a problem before it could open. Quitting and starting again sometimes clears it.");
const QString BootFailureApp::kBodyDocumentRequested = QStringLiteral(
    "Pennyvane Loftdesk ran into a problem before it could open, and a document was requested while this window "
    "was showing. Quit and try again to open it.");

BootFailureApp::BootFailureApp(std::function<void()> retry, MethodChannel* documents,
                               std::function<void()> exitNonZero, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("bootFailureApp"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new FriendlyErrorView(
      {.title = kTitle,
       .message = kBody,
       // The retry runs from the event loop: it may replace this screen.
       .onRetry = [retry = std::move(retry)] { QTimer::singleShot(0, retry); },
       .onQuit = std::move(exitNonZero),
       .compact = false},
      this));
  if (documents == nullptr) return;
  QPointer<BootFailureApp> self(this);
  documents->setMethodCallHandler([self](const QString& method, const QVariant&) {
    if (method != QLatin1String("openFile") && method != QLatin1String("openUrl")) return replyNotImplemented();
    if (self) self->noteDocumentRequested();
    return replyValue();
  });
  (void)documents->invokeMethod(QStringLiteral("ready"));
}

void BootFailureApp::noteDocumentRequested() {
  if (documentRequested_) return;
  documentRequested_ = true;
  if (auto* message = findChild<QLabel*>(QStringLiteral("friendlyErrorMessage"))) {
    message->setText(kBodyDocumentRequested);
  }
}

}  // namespace pv
