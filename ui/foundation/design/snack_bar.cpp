#include "ui/foundation/design/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QResizeEvent>
#include <QStringList>
#include <QToolButton>

#include <utility>

#include "core/clock.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

struct SnackBarHost::Queued {
  SnackBarContent content;
  std::function<void()> onClosed;
  QPromise<void> closed;

  void finish() {
    if (onClosed) std::exchange(onClosed, nullptr)();
    closed.finish();
  }
};

namespace {

// The message as written, wrapped between words; a word too wide for a whole
// line (a long name without blanks) is cut with an ellipsis rather than
// pushing the bar's buttons out of the window.
class MessageLine final : public QLabel {
 public:
  explicit MessageLine(QString message) : full_(std::move(message)) {
    setObjectName(QStringLiteral("snackBarMessage"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(full_);
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const int room = contentsRect().width();
    QStringList words = full_.split(u' ');
    for (QString& word : words) {
      if (fontMetrics().horizontalAdvance(word) > room) word = fontMetrics().elidedText(word, Qt::ElideRight, room);
    }
    const QString shown = words.join(u' ');
    if (shown != text()) setText(shown);
  }

 private:
  QString full_;
};

}  // namespace

SnackBar::SnackBar(const SnackBarContent& content, QWidget* parent) : QFrame(parent), content_(content) {
  setObjectName(QStringLiteral("snackBar"));
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(this);
  row->addWidget(new MessageLine(content.message), 1);
  if (content.actionLabel.has_value()) {
    auto* action = new QToolButton;
    action->setObjectName(QStringLiteral("snackBarAction"));
    setLiteralText(*action, *content.actionLabel);
    row->addWidget(action);
    connect(action, &QToolButton::clicked, this, [this] {
      if (content_.onAction) content_.onAction();
    });
  }
  if (content.showCloseIcon) {
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("snackBarClose"));
    setLiteralText(*close, QStringLiteral("×"));
    close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(close);
  }
}

SnackBarHost::SnackBarHost(QWidget* window, std::shared_ptr<Clock> clock)
    : QWidget(window), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("snackBarHost"));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  hide();
  if (window != nullptr) window->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() {
  timer_.reset();
  // Whoever waits on a bar learns that it closed with its window.
  if (shown_) shown_->finish();
  for (const auto& queued : queue_) queued->finish();
}

SnackBarController SnackBarHost::show(const SnackBarContent& content, std::function<void()> onClosed) {
  auto queued = std::make_shared<Queued>();
  queued->content = content;
  queued->onClosed = std::move(onClosed);
  queued->closed.start();
  SnackBarController controller{queued->closed.future()};
  queue_.push_back(std::move(queued));
  if (!shown_) showNext();
  return controller;
}

void SnackBarHost::hideCurrent() {
  if (!shown_) return;
  timer_.reset();
  std::shared_ptr<Queued> closing = std::exchange(shown_, nullptr);
  if (current_ != nullptr) {
    current_->hide();
    current_->deleteLater();
    current_ = nullptr;
  }
  hide();
  closing->finish();
  showNext();
}

void SnackBarHost::endPageNotices() {
  std::deque<std::shared_ptr<Queued>> kept;
  std::deque<std::shared_ptr<Queued>> ended;
  for (std::shared_ptr<Queued>& queued : queue_) {
    (queued->content.outlivesPage ? kept : ended).push_back(std::move(queued));
  }
  queue_ = std::move(kept);
  for (const std::shared_ptr<Queued>& each : ended) each->finish();
  if (shown_ && !shown_->content.outlivesPage) hideCurrent();
}

void SnackBarHost::showNext() {
  if (shown_ || queue_.empty()) return;
  shown_ = queue_.front();
  queue_.pop_front();
  current_ = new SnackBar(shown_->content, this);
  if (auto* close = current_->findChild<QToolButton*>(QStringLiteral("snackBarClose"))) {
    connect(close, &QToolButton::clicked, this, [this] { hideCurrent(); });
  }
  auto* layout = new QHBoxLayout;
  delete this->layout();
  setLayout(layout);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(current_);
  place();
  QWidget::show();
  raise();
  if (!shown_->content.persistent) timer_ = clock_->startTimer(shown_->content.duration, [this] { hideCurrent(); });
}

void SnackBarHost::place() {
  QWidget* window = parentWidget();
  if (window == nullptr) return;
  // A wrapped message is as high as the window's width makes it.
  const int height = hasHeightForWidth() ? heightForWidth(window->width()) : sizeHint().height();
  setGeometry(0, window->height() - height, window->width(), height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && shown_) place();
  return QWidget::eventFilter(watched, event);
}

std::optional<SnackBarController> showFailureSnackBarOnce(SnackBarHost& host, const QString& message) {
  if (!host.pendingFailureMessages().insert(message).second) return std::nullopt;
  try {
    return host.show({.message = message, .showCloseIcon = true, .persistent = true},
                     [&host, message] { host.pendingFailureMessages().erase(message); });
  } catch (...) {
    host.pendingFailureMessages().erase(message);
    throw;
  }
}

void hideFailureSnackBar(SnackBarHost& host, const QString& message) {
  if (isShowingFailureSnackBar(host, message)) host.hideCurrent();
}

void hideCurrentSnackBarUnlessFailure(SnackBarHost& host) {
  if (!isShowingFailureSnackBar(host)) host.hideCurrent();
}

bool isShowingFailureSnackBar(const SnackBarHost& host, const std::optional<QString>& message) {
  const SnackBar* bar = host.current();
  if (bar == nullptr) return false;
  const SnackBarContent& content = bar->content();
  return content.showCloseIcon && content.persistent && (!message.has_value() || content.message == *message);
}

SnackBarHost* nearestSnackBarHost(QWidget* widget) {
  for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    for (QObject* child : at->children()) {
      if (auto* host = dynamic_cast<SnackBarHost*>(child)) return host;
    }
  }
  return nullptr;
}

}  // namespace pv
