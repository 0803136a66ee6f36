#include "ui/shell/help/help_button.h"

#include <QEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>

#include <memory>

#include "app/state/state_container.h"
#include "core/error.h"
#include "app/state/platform_values.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/shell/help/help_sheet.h"
#include "ui/shell/topbar/top_bar_icons.h"

namespace pv {

namespace {

class HelpFileMissing final : public Error {
 public:
  HelpFileMissing() : Error("topic: has no help file") {}
};

}  // namespace

QFuture<QString> bundledHelpLoader(const QString& topic) {
  QFile file(QStringLiteral(":/assets/help/") + topic + QStringLiteral(".md"));
  if (!file.open(QIODevice::ReadOnly)) {
    return QtFuture::makeExceptionalFuture<QString>(
        std::make_exception_ptr(HelpFileMissing()));
  }
  return QtFuture::makeReadyFuture(QString::fromUtf8(file.readAll()));
}

QString comingSoonHelp(const QString& title) {
  return QStringLiteral("# ") + title + QStringLiteral("\n\nHelp for this screen is coming soon.");
}

QFuture<void> openHelp(QWidget* context, StateContainer& container, const QString& topic, const QString& title) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  auto* watcher = new QFutureWatcher<QString>;
  QPointer<QWidget> asker(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, asker, &container, title, promise] {
    watcher->deleteLater();
    QString text;
    try {
      text = watcher->result();
    } catch (...) {
      text = comingSoonHelp(title);
    }
    QWidget* const shown = asker.data();
    if (shown == nullptr || !shown->isVisible()) {
      promise->finish();
      return;
    }
    auto* closed = new QFutureWatcher<void>;
    QObject::connect(closed, &QFutureWatcherBase::finished, closed, [closed, promise] {
      closed->deleteLater();
      promise->finish();
    });
    closed->setFuture(showHelpSheet(shown, container, text, title));
  });
  watcher->setFuture(bundledHelpLoader(topic));
  return done;
}

HelpButton::HelpButton(StateContainer& container, int iconSize, QWidget* parent)
    : QToolButton(parent), container_(container), iconSize_(iconSize) {
  setObjectName(QStringLiteral("helpButton"));
  setAutoRaise(true);
  setIconSize(QSize(iconSize, iconSize));
  paintIcon();
  connect(this, &QToolButton::clicked, this, [this] { (void)openHelp(this, container_, topic_, title_); });
}

void HelpButton::setTopic(const QString& topic, const QString& title) {
  topic_ = topic;
  title_ = title;
  const QString words = container_.read(liveCatalogueProvider)->helpButtonTooltip(title);
  setToolTip(words);
  setAccessibleName(words);
}

void HelpButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintIcon();
}

void HelpButton::paintIcon() { setIcon(barGlyphIcon(BarGlyph::help, palette().color(QPalette::WindowText), iconSize_)); }

}  // namespace pv
