#include "ui/shell/duties/account_notices.h"

#include <QTimer>

#include <chrono>
#include <utility>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/session_state.h"
#include "cloud/auth/two_step_reset_notice.h"
#include "ui/cloud/account/two_step_reset_banner.h"

namespace pv {
namespace {

constexpr std::chrono::milliseconds kActionNoticeDuration{12000};

// After the current frame, queues `content` in the shell's message area; its
// action (if any) closes the bar and runs `action` over the shell, or over
// the window once the shell is gone.
void showAfterFrame(const QPointer<QWidget>& shell, SnackBarContent content, ScreenAction action) {
  if (!shell) return;
  QTimer::singleShot(0, shell, [shell, content = std::move(content), action = std::move(action)]() mutable {
    SnackBarHost* host = shell ? nearestSnackBarHost(shell) : nullptr;
    if (host == nullptr) return;
    content.outlivesPage = true;  // the account's, whatever page is shown
    if (action) {
      content.onAction = [host = QPointer<SnackBarHost>(host), window = QPointer<QWidget>(host->window()), shell,
                          action] {
        if (host) host->hideCurrent();
        QWidget* over = shell ? shell.data() : window.data();
        if (over != nullptr) action(over);
      };
    }
    (void)host->show(content);
  });
}

// Stays until the user acts or closes it.
SnackBarContent actionNotice(const QString& message, const QString& actionLabel) {
  SnackBarContent content;
  content.message = message;
  content.actionLabel = actionLabel;
  content.showCloseIcon = true;
  content.persistent = true;
  content.duration = kActionNoticeDuration;
  return content;
}

}  // namespace

AccountNotices::AccountNotices(QWidget* shell, StateContainer& container) : shell_(shell), container_(container) {}

AccountNotices::~AccountNotices() = default;

void AccountNotices::start() {
  startSessionListener();
  startResetNoticeListener();
}

void AccountNotices::startSessionListener() {
  sessions_ = container_.listen(
      authSessionProvider,
      [this](const AsyncValue<AuthSession>*, const AsyncValue<AuthSession>& next) {
        const AuthSession* session = next.dataOrNull();
        if (session == nullptr) {
          // Loading again or failed: the previous session holds.
          sessionSeen(lastSession_);
          return;
        }
        sessionSeen(SeenSession{session->uid.has_value(), session->endedReason.has_value()});
      },
      true);
}

void AccountNotices::startResetNoticeListener() {
  notices_ = container_.listen(
      twoStepResetNoticeProvider,
      [this](const std::optional<TwoStepResetNotice>*, const std::optional<TwoStepResetNotice>& next) {
        noticeSeen(next);
      },
      true);
}

void AccountNotices::sessionSeen(std::optional<SeenSession> session) {
  if (!session.has_value()) return;
  lastSession_ = session;
  if (session->signedIn) {
    signInAgainShown_ = false;
    return;
  }
  if (!session->ended || signInAgainShown_) return;
  signInAgainShown_ = true;
  showAfterFrame(shell_, actionNotice(QString::fromUtf8(kSignInAgainMessage), QStringLiteral("Sign in")),
                 container_.read(showSignInDialogProvider));
}

void AccountNotices::noticeSeen(const std::optional<TwoStepResetNotice>& notice) {
  if (!notice.has_value() || notice->state == TwoStepResetNoticeState::paused) return;
  const std::shared_ptr<Clock> clock = container_.read(twoStepResetNowProvider);
  if (clock && notice->isExpiredAt(clock->now())) return;
  const AsyncValue<AuthSession> sessionValue = container_.read(authSessionProvider);
  const AuthSession* session = sessionValue.dataOrNull();
  if (session == nullptr || !session->uid.has_value()) return;
  const QString key = notice->shownKey();
  if (container_.read(twoStepResetShownKeyProvider) == key) return;
  container_.set(twoStepResetShownKeyProvider, std::optional<QString>(key));

  const TwoStepResetNoticeWords words = twoStepResetNoticeWords(*notice, container_.read(loftdeskDateFormatProvider));
  if (words.cancelOffered) {
    StateContainer* container = &container_;
    showAfterFrame(shell_, actionNotice(words.lead, QStringLiteral("Cancel the request")),
                   [container](QWidget* over) { (void)runTwoStepResetCancel(over, *container); });
    return;
  }
  SnackBarContent content;
  content.message = words.body;
  content.duration = kActionNoticeDuration;
  showAfterFrame(shell_, std::move(content), {});
}

}  // namespace pv
