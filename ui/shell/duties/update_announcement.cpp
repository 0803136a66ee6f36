#include "ui/shell/duties/update_announcement.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <utility>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/shell_values.h"
#include "app/state/platform_values.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "update/notices/update_ready_notices.h"
#include "ui/shell/navigation/destinations.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

bool editable(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

// Lies over the top of the window's content and follows its width.
class UpdateReadyBanner final : public QFrame {
 public:
  UpdateReadyBanner(const QString& text, QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("updateReadyBanner"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(text);
    auto* row = new QHBoxLayout(this);
    auto* message = plainLabel(text);
    message->setObjectName(QStringLiteral("updateReadyMessage"));
    message->setWordWrap(true);
    row->addWidget(message, 1);
    open = new QPushButton(literalText(QStringLiteral("Open Software Update")));
    open->setObjectName(QStringLiteral("updateReadyOpen"));
    row->addWidget(open);
    dismiss = new QPushButton(literalText(QStringLiteral("Dismiss")));
    dismiss->setObjectName(QStringLiteral("updateReadyDismiss"));
    row->addWidget(dismiss);
    window->installEventFilter(this);
    place();
    show();
    raise();
  }

  QPushButton* open;
  QPushButton* dismiss;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
      place();
    }
    return QFrame::eventFilter(watched, event);
  }

 private:
  void place() {
    QWidget* window = parentWidget();
    QRect area = window->rect();
    if (auto* main = qobject_cast<QMainWindow*>(window); main != nullptr && main->centralWidget() != nullptr) {
      area = main->centralWidget()->geometry();
    }
    const int height = hasHeightForWidth() ? heightForWidth(area.width()) : sizeHint().height();
    setGeometry(area.left(), area.top(), area.width(), std::max(height, sizeHint().height()));
  }
};

}  // namespace

bool updateAnnounceBlocked(const QWidget* shell) {
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return true;
  if (shell != nullptr) {
    const QWidget* page = shell->window()->findChild<QWidget*>(QStringLiteral("onboardingChooser"));
    if (page != nullptr && page->isVisible()) return true;
  }
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && editable(focus);
}

UpdateAnnouncement::UpdateAnnouncement(QWidget* shell, StateContainer& container, std::shared_ptr<Clock> clock)
    : shell_(shell), container_(container), clock_(std::move(clock)), context_(std::make_unique<QObject>()) {}

UpdateAnnouncement::~UpdateAnnouncement() {
  ready_.cancel();
  retry_.reset();
  closeTimer_.reset();
  context_.reset();
  // The banner outlives the shell by a frame at most.
  if (QFrame* shown = std::exchange(banner_, nullptr)) {
    if (messageArea_) shown->deleteLater();
  }
}

void UpdateAnnouncement::start() {
  ready_ = container_.listen(
      updateReadyVersionProvider,
      [this](const std::optional<QString>*, const std::optional<QString>& next) {
        // Not inside the graph's change: the announcement reads the value.
        if (next.has_value()) {
          QMetaObject::invokeMethod(context_.get(), [this] { maybeAnnounce(); }, Qt::QueuedConnection);
        }
      },
      true);
}

void UpdateAnnouncement::maybeAnnounce() {
  if (running_ || !shell_) return;
  running_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{running_};
  announce();
}

void UpdateAnnouncement::announce() {
  const std::optional<QString> ready = container_.read(updateReadyVersionProvider);
  if (!ready.has_value() || ready == announced_) return;
  const std::shared_ptr<UpdateReadyNoticeStore> store = container_.read(updateReadyNoticeStoreProvider);
  if (store->readAnnounced() == ready) {
    announced_ = ready;
    return;
  }
  if (!shell_ || container_.read(updateReadyVersionProvider) != ready) return;
  if (updateAnnounceBlocked(shell_)) {
    retry_ = clock_->startTimer(kRetryDelay, [this] { maybeAnnounce(); });
    return;
  }
  retry_.reset();
  announced_ = ready;
  store->writeAnnounced(*ready);
  if (shell_) showBanner(*ready);
}

void UpdateAnnouncement::showBanner(const QString& version) {
  closeTimer_.reset();
  QWidget* window = shell_ ? shell_->window() : nullptr;
  if (window == nullptr) return;
  for (QFrame* earlier : window->findChildren<QFrame*>(QStringLiteral("updateReadyBanner"), Qt::FindDirectChildrenOnly)) {
    closeBanner(earlier);
  }
  auto* made = new UpdateReadyBanner(container_.read(liveCatalogueProvider)->shellUpdateReady(version), window);
  banner_ = made;
  messageArea_ = window;
  closeTimer_ = clock_->startTimer(kBannerDuration, [this] {
    if (QFrame* shown = banner_.data()) closeBanner(shown);
  });
  QObject::connect(made->dismiss, &QPushButton::clicked, context_.get(), [this, made] { closeBanner(made); });
  QObject::connect(made->open, &QPushButton::clicked, context_.get(), [this, made] {
    closeBanner(made);
    openSoftwareUpdate();
  });
}

void UpdateAnnouncement::closeBanner(QFrame* which) {
  if (which == nullptr) return;
  if (which == banner_) {
    closeTimer_.reset();
    banner_ = nullptr;
    messageArea_ = nullptr;
  }
  which->hide();
  which->deleteLater();
}

void UpdateAnnouncement::openSoftwareUpdate() {
  const int index = requiredDestinationIndex(container_.read(appDestinationsProvider), DestinationId::settings);
  if (index < 0) return;
  container_.set(settingsJumpToTabProvider, std::optional<SettingsTab>(SettingsTab::softwareUpdate));
  container_.set(selectedSectionProvider, index);
}

}  // namespace pv
