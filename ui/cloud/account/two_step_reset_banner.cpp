#include "ui/cloud/account/two_step_reset_banner.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "app/preferences/date_format_preference.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/screen_actions.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using Outcome = TwoStepResetCancelOutcome;

constexpr std::chrono::milliseconds kMessageDuration{12000};

// A ring with an "i", in the colour.
QPixmap informationMark(const QColor& colour, qreal ratio) {
  constexpr int size = 20;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1.6);
  painter.setPen(pen);
  painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
  pen.setWidthF(2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawLine(QPointF(10, 9), QPointF(10, 14.5));
  painter.drawPoint(QPointF(10, 6));
  return pixmap;
}

// Answers true for "Cancel the request", false for "Keep it" or a dismissal.
QFuture<bool> confirmCancel(QWidget* screen) {
  auto* dialog = new QDialog(dialogParent(screen));
  dialog->setObjectName(u"two-step-reset-cancel-dialog"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromUtf8(kTwoStepResetConfirmTitle));
  auto* column = new QVBoxLayout(dialog);
  QLabel* title = plainLabel(QString::fromUtf8(kTwoStepResetConfirmTitle), dialog);
  title->setWordWrap(true);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* keep = new QPushButton(literalText(u"Keep it"_s), dialog);
  keep->setObjectName(u"two-step-reset-keep"_s);
  auto* confirm = new QPushButton(literalText(u"Cancel the request"_s), dialog);
  confirm->setObjectName(u"two-step-reset-confirm"_s);
  confirm->setProperty("filled", true);
  confirm->setDefault(true);
  buttons->addWidget(keep);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);

  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  const auto answer = [promise](bool yes) {
    if (promise->future().isFinished()) return;
    promise->addResult(yes);
    promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) { answer(result == QDialog::Accepted); });
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer(false); });
  dialog->open();
  return promise->future();
}

// Hides the current message of the window and shows `content` there.
void tell(const QPointer<QWidget>& screen, const QPointer<QWidget>& window, SnackBarContent content) {
  QWidget* over = screen ? screen.data() : window.data();
  SnackBarHost* host = over != nullptr ? nearestSnackBarHost(over) : nullptr;
  if (host == nullptr) return;
  host->hideCurrent();
  (void)host->show(content);
}

SnackBarContent message(const QString& text) {
  SnackBarContent content;
  content.message = text;
  content.duration = kMessageDuration;
  content.outlivesPage = true;
  return content;
}

}  // namespace

QString twoStepResetCancelMessage(Outcome outcome) {
  switch (outcome) {
    case Outcome::paused:
      return QString::fromUtf8(kTwoStepResetPausedBody);
    case Outcome::none:
      return u"There's no open request to cancel."_s;
    case Outcome::tooLate:
      return u"Too late to cancel: support is turning it off now."_s;
    case Outcome::signInRequired:
      return u"Sign in again to cancel the request."_s;
    case Outcome::tooManyTries:
      return u"Too many tries. Wait a few minutes, then try again."_s;
    case Outcome::network:
      return QString::fromUtf8(kNetworkMessage);
    case Outcome::failed:
      break;
  }
  return QString::fromUtf8(kSomethingWentWrongMessage);
}

QFuture<void> runTwoStepResetCancel(QWidget* screen, StateContainer& container) {
  const QPointer<QWidget> shown(screen);
  const QPointer<QWidget> window(screen != nullptr ? screen->window() : nullptr);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  whenFinished(confirmCancel(screen), [&container, shown, window, promise](const QFuture<bool>& confirmed) {
    if (!holdsValue(confirmed) || !confirmed.result()) return promise->finish();
    if (container.read(twoStepResetCancelIsDevLoopbackProvider)) {
      tell(shown, window, message(u"To cancel, contact support: "_s + twoStepResetSupportSiteUrl()));
      return promise->finish();
    }
    const std::shared_ptr<TwoStepResetCancelClient> client = container.read(twoStepResetCancelClientProvider);
    const std::shared_ptr<TwoStepResetNoticeSource> source = container.read(twoStepResetNoticeSourceProvider);
    const ScreenAction signIn = container.read(showSignInDialogProvider);
    whenFinished(client->cancel(), [source, signIn, shown, window, promise](const QFuture<Outcome>& answered) {
      const Outcome outcome = holdsValue(answered) ? answered.result() : Outcome::failed;
      if (source) source->refresh();
      SnackBarContent content = message(twoStepResetCancelMessage(outcome));
      if (outcome == Outcome::signInRequired) {
        content.actionLabel = u"Sign in"_s;
        content.showCloseIcon = true;
        content.persistent = true;
        content.onAction = [signIn, shown] {
          QWidget* target = shown.data();
          if (signIn && target != nullptr && target->isVisible()) signIn(target);
        };
      }
      tell(shown, window, std::move(content));
      promise->finish();
    });
  });
  return done;
}

TwoStepResetNoticeBanner::TwoStepResetNoticeBanner(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"two-step-reset-notice"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setObjectName(u"two-step-reset-notice-icon"_s);
  icon->setPixmap(informationMark(palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  text_ = new QLabel(this);
  text_->setObjectName(u"two-step-reset-notice-text"_s);
  text_->setTextFormat(Qt::RichText);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  cancel_ = new QPushButton(literalText(u"Cancel the request"_s), this);
  cancel_->setObjectName(u"two-step-reset-cancel-button"_s);
  cancel_->setProperty("tonal", true);
  row->addWidget(cancel_, 0, Qt::AlignVCenter);
  connect(cancel_, &QPushButton::clicked, this, [this] { (void)runTwoStepResetCancel(this, container_); });
  setVisible(false);

  container_.observe(this, authSessionProvider, [this](const AsyncValue<AuthSession>& session) {
    if (const AuthSession* now = session.dataOrNull()) uid_ = now->uid;
    redraw();
  });
  container_.observe(this, twoStepResetNoticeProvider, [this](const auto&) { redraw(); });
  container_.observe(this, twoStepResetNowProvider, [this](const auto&) { redraw(); });
  container_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { redraw(); });
}

TwoStepResetNoticeBanner::~TwoStepResetNoticeBanner() = default;

void TwoStepResetNoticeBanner::redraw() {
  const std::optional<TwoStepResetNotice> notice =
      uid_.has_value() ? container_.read(twoStepResetNoticeProvider) : std::nullopt;
  const std::shared_ptr<Clock> clock = container_.read(twoStepResetNowProvider);
  const QDateTime now = clock->now();
  scheduleExpiry(notice, now);
  if (!notice.has_value() || notice->isExpiredAt(now)) {
    setVisible(false);
    return;
  }
  const TwoStepResetNoticeWords words = twoStepResetNoticeWords(*notice, container_.read(loftdeskDateFormatProvider));
  const QString body = words.body.toHtmlEscaped();
  text_->setText(words.lead.isEmpty() ? body : u"<b>"_s + words.lead.toHtmlEscaped() + u"</b> "_s + body);
  cancel_->setVisible(words.cancelOffered);
  setVisible(true);
}

void TwoStepResetNoticeBanner::scheduleExpiry(const std::optional<TwoStepResetNotice>& notice, const QDateTime& now) {
  const std::optional<TwoStepResetTime> wanted = notice.has_value() ? notice->expiresAt : std::nullopt;
  if (wanted == scheduledExpiry_) return;
  expiry_.reset();
  scheduledExpiry_ = wanted;
  const TwoStepResetTime at = twoStepResetTimeOf(now);
  if (!wanted.has_value() || *wanted <= at) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wanted - at) + std::chrono::milliseconds(1);
  expiry_ = container_.read(twoStepResetNowProvider)->startTimer(wait, [this] { redraw(); });
}

}  // namespace pv
